// The main window as a user first meets it: the title bar's buttons and captions that
// show whole at the form's sizes.
#include "draw.h"
#include "ui_draw.h"

#include "fixtures.h"
#include "formshots.h"
#include "testablepush.h"
#include "q_http.h"
#include "watermarkfont.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStyleOption>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Counts distinct pixel values, alpha included: an evenly filled image gives 1, an empty one 0.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// A user's Downloads folder in the output-folder fields, in place of the test's long
// temporary one (a longer path is cut, and shows whole in the tooltip).
void showUsersDownloads(draw &window)
{
    // Changes the labels' text alone. Call it before captions are measured or a picture is saved.
    for (QLabel *folder : {window.ui->label_8, window.ui->label_43, window.ui->label_48, window.ui->label_45,
                           window.ui->label_50, window.ui->label_52, window.ui->label_54})
        folder->setText(QStringLiteral("/home/user/Downloads"));
}
} // namespace

// Each test builds its own window, so clicks and settings don't carry over. What outlives a window
// is the session token and the font folders for testing; a test that sets them resets them itself.
class DrawWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void menuButtonShowsItsPictureWithoutArrow();
    void accountMenuLooksLikeTheToolMenuBelowTheAvatar();
    void navigationClickLeavesNoFocusFrame();
    void windowAndJobStartAlike_data();
    void windowAndJobStartAlike();
    void eachKeepsItsOwnStartValues();
    void captionsShowWhole_data();
    void captionsShowWhole();
    void screenshots();
};

// Compares the button pixel by pixel with a plain one that has the same picture, so an arrow or
// other drawing on top shows up as a difference.
void DrawWindowTest::menuButtonShowsItsPictureWithoutArrow()
{
    draw window;
    QPushButton *button = window.ui->pushButton_15;
    // The tool menu hangs on this button; its arrow must not cover the picture.
    QVERIFY(button->menu());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shown = button->grab().toImage();
    // The grabbed image is measured in device pixels, so this size holds at a scale factor of 1.
    QCOMPARE(shown.size(), QSize(14, 14));
    // If the picture failed to load in both buttons, two blank squares would still compare equal
    // at the end; the colour count rules that out.
    QVERIFY2(distinctColours(shown) > 2, "a blank square");

    // The same picture on a plain button of the same size, without menu or arrow.
    QWidget holder;
    // The title bar's style sheet gives the reference the same surroundings, as the rules
    // inherited from a parent affect how a button is drawn.
    holder.setStyleSheet(window.ui->widget_25->styleSheet());
    QPushButton reference(&holder);
    reference.setFixedSize(14, 14);
    reference.setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/draw/icon/xiaocaidan.png);"
                                           "padding:0px;margin:0px;}"));
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QCOMPARE(shown, reference.grab().toImage());
}

// Each row names a key of the map in the test and the one value that both the window and the
// worker must start with. The font is asked from the platform at run time; the other values are
// fixed.
void DrawWindowTest::windowAndJobStartAlike_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text style") << "textStyle" << "dange";
    QTest::newRow("text colour") << "textColor" << "255,0,0,";
    QTest::newRow("font") << "fontPath" << Platform::defaultWatermarkFont();
    QTest::newRow("font size") << "fontSize" << "20";
    QTest::newRow("text opacity") << "textOpacity" << "1";
    QTest::newRow("position") << "gravity" << "northwest";
    QTest::newRow("vertical margin") << "marginV" << "0";
    QTest::newRow("horizontal margin") << "marginH" << "0";
    QTest::newRow("picture scale") << "imageScale" << "0%";
    QTest::newRow("picture opacity") << "imageOpacity" << "1";
}

void DrawWindowTest::windowAndJobStartAlike()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // The window as built, before any option is touched; the worker as constructed.
    QTemporaryDir noFonts;
    // An empty folder keeps the fonts installed on the machine out of the result. It must be set
    // before the window is built. The setting is static, so it is reset right after construction
    // and no later window looks in a folder that is deleted with noFonts.
    draw::setFontFoldersForTesting({noFonts.path()});
    draw window;
    draw::setFontFoldersForTesting({});
    TestablePush job(nullptr);
    const ImageJobParameters &started = job.parameters();
    // In each pair the window's value comes first and the worker's second. For "gravity" both must
    // be "northwest"; a change on one side alone fails that row.
    const QMap<QString, QPair<QString, QString>> values{
        {"textStyle", {window.m_textStyle, started.textStyle}},
        {"textColor", {window.m_textColor, started.textColor}},
        {"fontPath", {window.m_fontPath, started.fontPath}},
        {"fontSize", {window.m_fontSize, started.fontSize}},
        {"textOpacity", {window.m_textOpacity, started.textOpacity}},
        {"gravity", {window.m_gravity, started.gravity}},
        {"marginV", {window.m_marginV, started.marginV}},
        {"marginH", {window.m_marginH, started.marginH}},
        {"imageScale", {window.m_imageScale, started.imageScale}},
        {"imageOpacity", {window.m_imageOpacity, started.imageOpacity}},
    };
    // A misspelt key would otherwise yield a pair of empty strings and look like a wrong start
    // value.
    QVERIFY(values.contains(option));
    QCOMPARE(values.value(option).first, expected);
    QCOMPARE(values.value(option).second, expected);
}

// The counterpart of windowAndJobStartAlike(): values on which the two differ, such as a
// proportion of "100%" in the window and an empty one in the worker, plus the text, which is empty
// in both.
void DrawWindowTest::eachKeepsItsOwnStartValues()
{
    QTemporaryDir noFonts;
    draw::setFontFoldersForTesting({noFonts.path()});
    draw window;
    draw::setFontFoldersForTesting({});
    TestablePush job(nullptr);
    const ImageJobParameters &started = job.parameters();
    // The window's own: keep ratio, exposure, proportion and the rest of its list.
    QVERIFY(window.m_keepRatio);
    QCOMPARE(window.m_exposure, QStringLiteral("4"));
    QCOMPARE(window.m_proportion, QStringLiteral("100%"));
    QCOMPARE(window.m_text, QString());
    // The worker starts with the watermark values alone.
    QVERIFY(!started.keepRatio);
    // QString() equals any empty string here, null or not.
    QCOMPARE(started.exposure, QString());
    QCOMPARE(started.proportion, QString());
    QCOMPARE(started.text, QString());
    QCOMPARE(started.rotateAngle, QString());
}

// The part before the slash is the object name of the navigation button to click. "/1" asks for
// the second entry of that page's combo box as well, so "pushButton_3/1" clicks pushButton_3 and
// then sets comboBox_11 to index 1.
void DrawWindowTest::captionsShowWhole_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("format") << "pushButton";
    QTest::newRow("compress") << "pushButton_2";
    QTest::newRow("size, proportion") << "pushButton_3";
    QTest::newRow("size, width and height") << "pushButton_3/1";
    QTest::newRow("beautify") << "pushButton_4";
    QTest::newRow("text watermark") << "pushButton_5";
    QTest::newRow("picture watermark") << "pushButton_5/1";
}

// Opens one page, then measures the captions of the visible widgets against the room the style
// gives them. Each widget type needs its own way of finding that room, hence the chain of casts; a
// type without a branch is not checked.
void DrawWindowTest::captionsShowWhole()
{
    QFETCH(QString, page);
    QTemporaryDir files;
    const QString photo = Fixtures::makeImage(files.filePath(QStringLiteral("p.png")), 64, 48);
    draw window;
    QVERIFY(window.addImageFile(photo, true));
    // Without a slash, section() returns the whole string. The name must exist in the form, as the
    // button found is used directly.
    window.findChild<QPushButton *>(page.section('/', 0, 0))->click();
    if (page == QLatin1String("pushButton_3/1"))
        window.ui->comboBox_11->setCurrentIndex(1);
    if (page == QLatin1String("pushButton_5/1"))
        window.ui->comboBox_8->setCurrentIndex(1);
    showUsersDownloads(window);
    // Layouts and style sheets give the widgets their final sizes when the window is shown, so
    // measuring has to wait for that.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Collects the cut captions instead of stopping at the first, so one run reports the whole
    // page.
    QStringList cut;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Widgets on the other pages are not visible, which is why each page has its own row.
        // findChildren() also returns child widgets that are windows themselves, such as menus;
        // those are left out.
        if (!widget->isVisible() || widget->window() != &window)
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        const QString name = widget->objectName();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // A label without text, or one showing a picture, has no caption to cut. A text of 80
            // px in a label with 72 px inside its margins is listed as "(80 px in 72)".
            if (!label->text().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull()
                && metrics.horizontalAdvance(label->text()) > label->contentsRect().width())
                cut << QStringLiteral("%1 \"%2\" (%3 px in %4)")
                           .arg(name, label->text())
                           .arg(metrics.horizontalAdvance(label->text()))
                           .arg(label->contentsRect().width());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The text has only the edit field, not the combo box's full width, as the arrow takes
            // its share. The style computes that field from the option, so the option must
            // describe this very widget.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            // Every item of the fixed lists; of the font list the one shown from the start.
            QStringList items;
            if (combo == window.ui->comboBox_13)
                items << combo->currentText();
            else
                for (int i = 0; i < combo->count(); ++i)
                    items << combo->itemText(i);
            for (const QString &item : qAsConst(items)) {
                if (metrics.horizontalAdvance(item) > field.width())
                    cut << name + QStringLiteral(" \"") + item + QLatin1Char('"');
            }
        } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            // The style derives both rectangles from the title and the listed parts, so these are
            // set before asking.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxFrame, box);
            // Beside its box, clear of the border, and wide enough for its text.
            if (title.left() < 0 || title.right() >= frame.left() || title.width() < metrics.horizontalAdvance(box->title()))
                cut << name + QStringLiteral(" \"") + box->title() + QLatin1Char('"');
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // The size hint includes padding and, for check boxes and radio buttons, the
            // indicator, which the text width alone would miss.
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width())
                cut << name + QStringLiteral(" \"") + button->text() + QLatin1Char('"');
        } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_SpinBoxEditField;
            const QRect field = spin->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                              QStyle::SC_SpinBoxEditField, spin);
            // The longest numbers lie at the ends of the range, so these two stand for the values
            // between.
            for (int value : {spin->minimum(), spin->maximum()}) {
                if (metrics.horizontalAdvance(QString::number(value)) > field.width())
                    cut << name + QLatin1Char(' ') + QString::number(value);
            }
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

// Opens the account menu through the avatar's signal, notes its look and place while it is open,
// and checks the notes after it has closed.
void DrawWindowTest::accountMenuLooksLikeTheToolMenuBelowTheAvatar()
{
    draw window;
    window.ui->label_32->setText(QStringLiteral("用户名"));
    window.ui->label_32->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    sessionToken = "a token"; // the menu is offered only to a logged-in user

    // Looked at while it is open, then closed without choosing anything.
    QString style;
    QStringList texts;
    QRect shownAt;
    // Emitting the signal below does not return while the menu is open, so a timer has to do the
    // looking from within the menu's own event loop. It must be started first.
    QTimer look;
    connect(&look, &QTimer::timeout, &window, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // The timer repeats, so a tick that comes before the menu is visible simply leaves the
        // work to the next one.
        if (!menu || !menu->isVisible())
            return;
        style = menu->styleSheet();
        for (const QAction *action : menu->actions())
            texts << action->text();
        shownAt = menu->geometry();
        // Closing lets the emit below return, and ends the looking after one full set of notes.
        menu->close();
    });
    look.start(10);
    // Emitted directly in place of a right click. The point lies inside the avatar, while the
    // checks below expect the menu at its edge, so the place must not follow the pointer.
    emit window.ui->pushButton_13->customContextMenuRequested(QPoint(20, 5));
    look.stop();
    // Cleared before the checks, because a failing one leaves the function at once and the login
    // would stay for later tests.
    sessionToken.clear();

    QCOMPARE(texts, QStringList{QStringLiteral("退出登录")});
    QCOMPARE(style, window.m_menu->styleSheet());
    const QWidget *avatar = window.ui->pushButton_13;
    const QRect avatarAt(avatar->mapToGlobal(QPoint(0, 0)), avatar->size());
    const QRect nameAt(window.ui->label_32->mapToGlobal(QPoint(0, 0)), window.ui->label_32->size());
    // bottom() is the last row inside: an avatar at 100 with a height of 30 ends at 129, and the
    // menu must start at 130.
    QCOMPARE(shownAt.top(), avatarAt.bottom() + 1);
    // At the avatar's left edge, unless the screen's edge pushes it back.
    const QRect screen = avatar->screen()->availableGeometry();
    // On a screen whose last column is 1919, a menu 120 wide can start no further right than 1800.
    // An avatar at 1850 gives 1800, one at 1000 gives 1000.
    QCOMPARE(shownAt.left(), qMin(avatarAt.left(), screen.right() + 1 - shownAt.width()));
    QVERIFY(!shownAt.intersects(nameAt));
}

void DrawWindowTest::navigationClickLeavesNoFocusFrame()
{
    draw window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A key press puts the window in keyboard mode, where a focused button shows its frame.
    QTest::keyClick(&window, Qt::Key_Tab);
    for (QPushButton *button : {window.ui->pushButton, window.ui->pushButton_2, window.ui->pushButton_3,
                                window.ui->pushButton_4, window.ui->pushButton_5, window.ui->pushButton_38,
                                window.ui->pushButton_39}) {
        // The click must select the button without giving it the focus.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(button->isChecked(), qPrintable(button->objectName()));
        QVERIFY2(!button->hasFocus(), qPrintable(button->objectName()));
        // Taken after the click, so the selected look is in both pictures and the focus frame has
        // to make the difference.
        const QImage clicked = button->grab().toImage();
        // The keyboard still reaches it (Tab enters the group, the arrow keys move in it),
        // and shows where it is.
        button->setFocus(Qt::TabFocusReason);
        QVERIFY2(button->hasFocus(), qPrintable(button->objectName()));
        QVERIFY2(button->grab().toImage() != clicked, qPrintable(button->objectName()));
    }
}

// Runs on request and checks almost nothing; its result is the saved pictures. Two pages have a
// second view behind a combo box and get two pictures, the others one named after the page, such
// as "window-format".
void DrawWindowTest::screenshots()
{
    // The window as a user sees it with one photo listed: the title bar and each option page.
    if (qEnvironmentVariableIsEmpty("VAROTESK_FORM_SHOTS"))
        QSKIP("VAROTESK_FORM_SHOTS names no folder");
    QTemporaryDir files;
    const QString photo = Fixtures::makePhotoLike(files.filePath(QStringLiteral("photo.jpg")), 1600, 1000);
    draw window;
    QVERIFY(window.addImageFile(photo, true));
    window.ui->lineEdit->setText(QStringLiteral("版 Zorvane 2026"));
    showUsersDownloads(window);
    saveFormShot(&window, QStringLiteral("window"));
    saveFormShot(window.ui->widget_25, QStringLiteral("window-titlebar"));
    const QList<QPair<QPushButton *, QString>> pages = {{window.ui->pushButton, QStringLiteral("format")},
                                                         {window.ui->pushButton_2, QStringLiteral("compress")},
                                                         {window.ui->pushButton_3, QStringLiteral("size")},
                                                         {window.ui->pushButton_4, QStringLiteral("beautify")},
                                                         {window.ui->pushButton_5, QStringLiteral("watermark")}};
    for (const auto &page : pages) {
        page.first->click();
        if (page.second == QLatin1String("size")) {
            saveFormShot(&window, QStringLiteral("window-size-proportion"));
            window.ui->comboBox_11->setCurrentIndex(1);
            saveFormShot(&window, QStringLiteral("window-size-width-height"));
            // Puts the page back to its first view before the next one is opened.
            window.ui->comboBox_11->setCurrentIndex(0);
        } else if (page.second == QLatin1String("watermark")) {
            saveFormShot(&window, QStringLiteral("window-watermark-text"));
            window.ui->comboBox_8->setCurrentIndex(1);
            saveFormShot(&window, QStringLiteral("window-watermark-picture"));
        } else {
            saveFormShot(&window, QStringLiteral("window-") + page.second);
        }
    }

    // The navigation after a mouse click, and the avatar's menu as it opens.
    QTest::mouseClick(window.ui->pushButton_2, Qt::LeftButton);
    saveFormShot(window.ui->widget_2, QStringLiteral("window-navigation-clicked"));
    window.ui->label_32->setText(QStringLiteral("用户名"));
    window.ui->label_32->show();
    sessionToken = "a token";
    QTimer look;
    // As in the menu test, this runs while the emit below is waiting for the menu to close.
    connect(&look, &QTimer::timeout, &window, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        const QWidget *bar = window.ui->widget_25;
        const QRect barAt(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        // The menu is a window of its own and would be missing from a picture of the main window,
        // so an area of the screen is saved. A bar of 800 by 40 at (100, 100) and a menu of 120 by
        // 40 at (850, 135) join to 870 by 75, and the margin of 10 makes that 890 by 95.
        saveScreenShot(barAt.united(menu->geometry()).adjusted(-10, -10, 10, 10), QStringLiteral("window-account-menu"));
        menu->close();
    });
    look.start(100);
    emit window.ui->pushButton_13->customContextMenuRequested(QPoint(5, 5));
    // Cleared after the emit has returned, since the menu needs the token to open.
    sessionToken.clear();
}

QTEST_MAIN(DrawWindowTest)
#include "tst_draw_window.moc"
