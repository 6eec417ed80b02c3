// The title bar's tool menu, the web pages it opens, the about box and the installed
// version on the bottom bar, with real widgets.
#include "aboutme.h"
#include "draw.h"
#include "ui_draw.h"

#include "../windows/formshots.h"
#include "programfolderfixture.h"
#include "urlcatcher.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QUrlQuery>
#include <QtTest>

// Drives real draw and AboutMe widgets against a temporary program folder and checks what they
// display and which addresses they open. Qt Test calls init() and cleanup() around each test
// function, and around each row of the functions that have a _data partner, so no folder or
// registry value carries over. Tests that depend on registry values write them through m_program
// before building the window, because the versions are read during construction. Menu entries are
// found by their visible text with entry() and triggered, and a UrlCatcher collects the requested
// addresses for comparison.
class ToolMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuHoldsFourEntriesAndOneSeparator();
    void menuButtonOpensTheMenuOnceBelowItself();
    void customerServicePage_data();
    void customerServicePage();
    void siteEntryAndBottomBarOpenTheSameAddresses();
    void aboutBoxLinksOpenThePages();
    void aboutBoxReportsAPageThatCannotOpen();
    void aboutBoxOpensOnceHoweverOftenAsked();
    void installedVersion_data();
    void installedVersion();
    void makeFolderReportsEachOutcome();
    void screenshots();

private:
    // Kept out of the private slots, since Qt Test would run it as a test there.
    QAction *entry(draw &window, const QString &text);
    // Null between cleanup() and the next init(); a pointer lets the folder live for one test
    // rather than for the whole test object.
    std::unique_ptr<ProgramFolderFixture> m_program;
};

void ToolMenuTest::init()
{
    // The new fixture is built before the assignment destroys an old one, whose destructor would
    // then clear the program folder just set. cleanup() emptying the pointer first keeps that from
    // happening.
    m_program = std::make_unique<ProgramFolderFixture>();
    QVERIFY(m_program->isValid());
}

void ToolMenuTest::cleanup()
{
    m_program.reset();
}

QAction *ToolMenuTest::entry(draw &window, const QString &text)
{
    for (QAction *action : window.m_menu->actions()) {
        if (action->text() == text)
            return action;
    }
    // The match is exact, so changing a menu caption makes the lookup return null.
    return nullptr;
}

void ToolMenuTest::menuHoldsFourEntriesAndOneSeparator()
{
    draw window;
    QVERIFY(window.m_menu);
    QCOMPARE(window.m_menu->title(), QStringLiteral("操作菜单"));
    QCOMPARE(window.m_menu->parent(), &window);
    QCOMPARE(window.ui->pushButton_15->menu(), window.m_menu);

    // Collecting into lists checks order and count together; the separator shows up as the empty
    // third text.
    QStringList texts;
    QList<bool> separators;
    for (const QAction *action : window.m_menu->actions()) {
        texts << action->text();
        separators << action->isSeparator();
        QVERIFY(action->icon().isNull());
    }
    QCOMPARE(texts, (QStringList{"联系客服", "检查更新", "", "官方网站", "关于软件"}));
    QCOMPARE(separators, (QList<bool>{false, false, true, false, false}));
    QVERIFY(window.m_menu->styleSheet().contains("#e6f2ff"));
}

void ToolMenuTest::menuButtonOpensTheMenuOnceBelowItself()
{
    draw window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Counts openings: if one click opened the menu by two routes, this would read 2 instead of 1.
    QSignalSpy shown(window.m_menu, &QMenu::aboutToShow);
    QPoint menuAt;
    // The menu runs its own loop; it is looked at and closed from inside.
    auto closeSoon = [&window, &menuAt] {
        QTimer::singleShot(100, [&window, &menuAt] {
            menuAt = window.m_menu->pos();
            window.m_menu->close();
        });
    };
    // The timer has to be armed before the click, which may not return until the menu closes.
    closeSoon();
    window.ui->pushButton_15->click();
    // Outlasts the 100 ms timer, whose lambda refers to locals of this function, and leaves time
    // for an unwanted second opening to be counted.
    QTest::qWait(300);
    QCOMPARE(shown.count(), 1);
    QPushButton *button = window.ui->pushButton_15;
    // Only the vertical position is compared. A button 30 pixels high with its top at screen y 100
    // needs the menu at y 130.
    QCOMPARE(menuAt.y(), button->mapToGlobal(QPoint(0, button->height())).y());

    // The second round sends real mouse events instead of calling click(), and must add exactly
    // one opening.
    closeSoon();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(shown.count(), 2);
}

void ToolMenuTest::customerServicePage_data()
{
    QTest::addColumn<QString>("deviceCode");
    QTest::addColumn<QVariant>("uninstallVersion"); // invalid: no value
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("name");

    QTest::newRow("device code and version") << "S-1-5-21-1-2-3" << QVariant("1.9.1.1") << true << "1.9.1.1";
    QTest::newRow("no uninstall version") << "S-1-5-21-1-2-3" << QVariant() << true << "";
    // Unencoded, "&" would start another query item, "#" would end the query and "%" would begin
    // an escape.
    QTest::newRow("values that would break the query")
        << "S-1+5&name=x #1%" << QVariant("2.0 beta+1&desc=y") << true << "2.0 beta+1&desc=y";
    QTest::newRow("empty device code") << "" << QVariant("1.9.1.1") << false << "";
}

void ToolMenuTest::customerServicePage()
{
    QFETCH(QString, deviceCode);
    QFETCH(QVariant, uninstallVersion);
    QFETCH(bool, opens);
    QFETCH(QString, name);
    // The top-level DisplayVersion is a decoy: if the page address used it, name would come out as
    // 7.7.7, even in the row that expects it empty.
    QMap<QString, QVariant> values{{"deviceCode", deviceCode}, {"DisplayVersion", "7.7.7"}};
    if (uninstallVersion.isValid())
        values.insert("Uninstall/DisplayVersion", uninstallVersion);
    QVERIFY(m_program->setRegistry(values));

    UrlCatcher catcher;
    draw window;
    // Set after construction, so the test also relies on the address being read when the page is
    // opened.
    window.m_customerServicePageUrl = QStringLiteral("https://chat.example.test/kefu/room");
    QAction *contact = entry(window, "联系客服");
    QVERIFY(contact);
    contact->trigger();
    // The button is a second way to the same page, hence two equal addresses below, or none when
    // the device code is empty.
    window.ui->pushButton_36->click();

    if (!opens) {
        QVERIFY(catcher.urls.isEmpty());
        return;
    }
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls.at(0), catcher.urls.at(1));
    const QUrl url = catcher.urls.at(0);
    // Removing the query keeps any fragment, so an unencoded "#" from the device code would show
    // up here.
    QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("https://chat.example.test/kefu/room"));
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly two items proves that the "&name=x" inside one device code stayed part of desc.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).first, QStringLiteral("desc"));
    QCOMPARE(items.at(0).second, deviceCode);
    QCOMPARE(items.at(1).first, QStringLiteral("name"));
    QCOMPARE(items.at(1).second, name);
    // A "+" the page would read as a blank goes out encoded.
    QVERIFY(!url.query(QUrl::FullyEncoded).contains('+'));
}

void ToolMenuTest::siteEntryAndBottomBarOpenTheSameAddresses()
{
    UrlCatcher catcher;
    draw window;
    window.m_webSiteBase = QStringLiteral("https://www.example.test");
    entry(window, "官方网站")->trigger();
    window.ui->pushButton_31->click();
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl("https://www.example.test/"), QUrl("https://www.example.test/")}));
}

void ToolMenuTest::aboutBoxLinksOpenThePages()
{
    UrlCatcher catcher;
    draw window;
    // The box keeps its own base address, separate from the window's.
    window.m_aboutMe->m_webSiteBase = QStringLiteral("https://www.example.test");
    entry(window, "关于软件")->trigger();
    window.m_aboutMe->ui.pushButton_2->click();
    window.m_aboutMe->ui.pushButton_3->click();
    window.m_aboutMe->ui.pushButton_4->click();
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl("https://www.example.test/"),
                                        QUrl("https://www.example.test/useragreement.html"),
                                        QUrl("https://www.example.test/privacypolicy.html")}));
    QCOMPARE(window.m_aboutMe->ui.pushButton_2->text(), QStringLiteral("进入官网"));
    QCOMPARE(window.m_aboutMe->ui.pushButton_3->text(), QStringLiteral("用户协议"));
    QCOMPARE(window.m_aboutMe->ui.pushButton_4->text(), QStringLiteral("私密协议"));
}

void ToolMenuTest::aboutBoxReportsAPageThatCannotOpen()
{
    // The offscreen platform has no browser: opening fails, as with no desktop around.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only where no browser can open");
    // Debug output must be on, because ignoreMessage() fails the test when the expected message
    // never arrives.
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.window.debug=true"));
    AboutMe box;
    for (QPushButton *link : {box.ui.pushButton_2, box.ui.pushButton_3, box.ui.pushButton_4}) {
        QTest::ignoreMessage(QtDebugMsg, "无法打开网址");
        link->click();
    }
    QLoggingCategory::setFilterRules(QString());
}

void ToolMenuTest::aboutBoxOpensOnceHoweverOftenAsked()
{
    QVERIFY(m_program->setRegistry({{"DisplayVersion", "1.9.1.1"}}));
    draw window;
    AboutMe *box = window.m_aboutMe;
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    QCOMPARE(box->parentWidget(), nullptr);
    QCOMPARE(box->size(), QSize(450, 320));
    QCOMPARE(box->minimumSize(), box->maximumSize());
    QCOMPARE(box->windowTitle(), QStringLiteral("AboutMe"));
    QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(box->ui.label_4->text(), QStringLiteral("当前版本:1.9.1.1"));
    QCOMPARE(box->ui.label_3->text(), QStringLiteral("ZorvaneAI图片格式转换"));

    // The version was read once, when the box was made.
    QVERIFY(m_program->setRegistry({{"DisplayVersion", "2.0.0.0"}}));
    for (int i = 0; i < 3; ++i)
        entry(window, "关于软件")->trigger();
    QVERIFY(box->isVisible());
    QCOMPARE(box->ui.label_4->text(), QStringLiteral("当前版本:1.9.1.1"));
    // topLevelWidgets() includes hidden widgets, so a spare box that was never shown would be
    // counted too.
    int boxes = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        boxes += qobject_cast<AboutMe *>(widget) ? 1 : 0;
    QCOMPARE(boxes, 1);

    // Its close button only hides it; the same box comes back.
    box->ui.pushButton->click();
    QVERIFY(!box->isVisible());
    entry(window, "关于软件")->trigger();
    QVERIFY(box->isVisible());
    QCOMPARE(window.m_aboutMe, box);

    // A box given a parent is still a window of its own; with no version its line stays empty.
    QVERIFY(m_program->setRegistry({}));
    AboutMe orphan(&window);
    QCOMPARE(orphan.parentWidget(), nullptr);
    QVERIFY(orphan.ui.label_4->text().isEmpty());
}

void ToolMenuTest::installedVersion_data()
{
    QTest::addColumn<QVariant>("displayVersion");
    QTest::addColumn<QString>("text");
    // The two forms differ in their colon: a stored version follows an ASCII one, the fallback
    // text has a full-width one. Missing and empty values both give the fallback.
    QTest::newRow("1.9.1.1") << QVariant("1.9.1.1") << QStringLiteral(" 版本:1.9.1.1");
    QTest::newRow("missing") << QVariant() << QStringLiteral(" 版本：1.0.1");
    QTest::newRow("empty") << QVariant("") << QStringLiteral(" 版本：1.0.1");
}

void ToolMenuTest::installedVersion()
{
    QFETCH(QVariant, displayVersion);
    QFETCH(QString, text);
    QMap<QString, QVariant> values;
    if (displayVersion.isValid())
        values.insert("DisplayVersion", displayVersion);
    QVERIFY(m_program->setRegistry(values));
    draw window;
    QCOMPARE(window.ui->pushButton_37->text(), text);
}

void ToolMenuTest::makeFolderReportsEachOutcome()
{
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.window.debug=true"));
    {
        // The window makes the history folder in the program folder at start.
        draw window;
        QVERIFY(QFileInfo(m_program->filePath("image")).isDir());
    }

    // None of the three levels exists yet, so the parent folders have to be created as well.
    const QString nested = m_program->filePath("a/b/c");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^文件夹创建成功: \".*/a/b/c\"$"));
    QVERIFY(draw::makeFolder(nested));
    QVERIFY(QFileInfo(nested).isDir());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^文件夹已存在: \".*/a/b/c\"$"));
    // An existing folder counts as success; only the message differs.
    QVERIFY(draw::makeFolder(nested));

    // A plain file stands where a parent folder is needed, so creating "plain/image" must fail.
    QFile blocker(m_program->filePath("plain"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^文件夹创建失败: \".*/plain/image\"$"));
    QVERIFY(!draw::makeFolder(m_program->filePath("plain/image")));
    QLoggingCategory::setFilterRules(QString());
}

void ToolMenuTest::screenshots()
{
    if (qEnvironmentVariableIsEmpty("VAROTESK_FORM_SHOTS"))
        QSKIP("pictures only when VAROTESK_FORM_SHOTS names a folder");
    QVERIFY(m_program->setRegistry({{"DisplayVersion", "1.9.1.1"}}));
    draw window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The menu runs its own loop; take its picture from inside and then close it.
    QTimer::singleShot(400, [&window] {
        // Index 1 is the update entry, highlighted for the picture.
        window.m_menu->setActiveAction(window.m_menu->actions().at(1));
        saveFormShot(window.m_menu, "toolmenu");
        saveFormShot(&window, "mainwindow-with-menu");
        window.m_menu->close();
    });
    window.ui->pushButton_15->click();
    window.dealShowAboutDialog();
    saveFormShot(window.m_aboutMe, "aboutme");
}

QTEST_MAIN(ToolMenuTest)
#include "tst_toolmenu.moc"
