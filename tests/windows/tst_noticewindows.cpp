// The notice windows and the pictures and fonts that every form relies on.
#include "formshots.h"
#include "noticewindows.h"
#include "resourceloading.h"

#include <QFontInfo>
#include <QImage>
#include <QMovie>
#include <QTest>
#include <memory>

// Checks the small notice windows first and then the pictures and fonts. makeNotice lets one
// table-driven slot test four window classes, while ErrorImage and UpFrame also get slots that
// hide and show them again. The picture and font slots load the resources themselves, so each can
// be run alone.
class NoticeWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void formsOfTheNotices_data();
    void formsOfTheNotices();
    void errorImageReplacesItsMessage();
    void upFrameHidesAndShowsAgain();

    void everyNamedPictureLoads_data();
    void everyNamedPictureLoads();
    void loadingAnimationMoves();
    void formFontsRenderChinese_data();
    void formFontsRenderChinese();

    void screenshots();
};

// The expected object name is not a column: formsOfTheNotices forms it from the kind, as in
// IsFullClass for IsFull.
void NoticeWindowsTest::formsOfTheNotices_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("message");

    QTest::newRow("error") << "ErrorImage" << "ErrorImage" << QSize(273, 151) << "导入错误！";
    QTest::newRow("full") << "IsFull" << "IsFull" << QSize(264, 160) << "数据已满！";
    QTest::newRow("paint") << "MyErrorPaint" << "MyErrorPaint" << QSize(289, 164) << "格式错误";
    QTest::newRow("loading") << "AddFileContent" << "AddFileContent" << QSize(296, 192) << "正在加载中，请稍等...";
}

// A data row can carry a name but not a type, so the name is turned into a window here. An unknown
// name gives AddFileContent, and the object name check in formsOfTheNotices then fails. The caller
// owns the window.
static std::unique_ptr<QWidget> makeNotice(const QString &kind)
{
    if (kind == "ErrorImage")
        return std::make_unique<ErrorImage>();
    if (kind == "IsFull")
        return std::make_unique<IsFull>();
    if (kind == "MyErrorPaint")
        return std::make_unique<MyErrorPaint>();
    return std::make_unique<AddFileContent>();
}

void NoticeWindowsTest::formsOfTheNotices()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, message);

    std::unique_ptr<QWidget> notice = makeNotice(kind);
    QCOMPARE(notice->objectName(), kind + "Class");
    QCOMPARE(notice->windowTitle(), title);
    QCOMPARE(notice->size(), size);
    QVERIFY(!notice->parentWidget());
    // The classes are handled through QWidget, so their labels are found by the object names that
    // the forms have in common.
    auto *text = notice->findChild<QLabel *>("label_3");
    QVERIFY(text);
    QCOMPARE(text->text(), message);
    QCOMPARE(notice->findChild<QLabel *>("label_2")->text(), QStringLiteral("提示"));
    QCOMPARE(notice->findChild<QPushButton *>("pushButton")->size(), QSize(20, 20));
    QCOMPARE(notice->findChild<QLabel *>("label")->size(), QSize(30, 30));
}

void NoticeWindowsTest::errorImageReplacesItsMessage()
{
    QWidget owner;
    ErrorImage notice(&owner);
    // Although an owner is passed, the notice must stay a window without a parent, so the owner
    // will not delete it.
    QVERIFY(!notice.parentWidget());
    QVERIFY(notice.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(notice.windowFlags() & Qt::FramelessWindowHint);
    // Qt::SubWindow consists of several bits, some shared with other window types, so the whole
    // mask is compared. A test for non-zero would also accept Qt::Dialog.
    QCOMPARE(notice.windowFlags() & Qt::SubWindow, Qt::SubWindow);

    notice.setMessage(QStringLiteral("正在添加图片，请勿多次操作!"));
    notice.show();
    QCOMPARE(notice.ui.label_3->text(), QStringLiteral("正在添加图片，请勿多次操作!"));
    QTest::mouseClick(notice.ui.pushButton, Qt::LeftButton);
    QVERIFY(!notice.isVisible());

    // The same object is used again after the click, so the button may only hide it, and the new
    // message must replace the old one.
    notice.setMessage(QStringLiteral("请输入内容!"));
    notice.show();
    QVERIFY(notice.isVisible());
    QCOMPARE(notice.ui.label_3->text(), QStringLiteral("请输入内容!"));
}

void NoticeWindowsTest::upFrameHidesAndShowsAgain()
{
    UpFrame frame;
    QCOMPARE(frame.windowTitle(), QStringLiteral("UpFrame"));
    QCOMPARE(frame.size(), QSize(242, 138));
    QCOMPARE(frame.ui.label->text(), QStringLiteral("已经是最新版本"));
    QCOMPARE(frame.ui.pushButton->text(), QStringLiteral("确定"));
    // The test makes this connection itself; hideOnOk must leave the frame usable, as it is shown
    // again below.
    connect(frame.ui.pushButton, &QPushButton::clicked, &frame, &UpFrame::hideOnOk);
    frame.show();
    QTest::mouseClick(frame.ui.pushButton, Qt::LeftButton);
    QVERIFY(!frame.isVisible());
    frame.show();
    QVERIFY(frame.isVisible());
}

// The lists are written out by hand, so a picture added to the resources is checked only once its
// name is added here. The two lists stand for different resource folders.
void NoticeWindowsTest::everyNamedPictureLoads_data()
{
    QTest::addColumn<QString>("path");
    const QStringList main = {
        "logo.png", "xiaologo.ico", "zuixaio.png", "guanbi.png", "geshi.png", "yasuo.png", "chicun.png",
        "meihua.png", "shuiyin.png", "wentu2x.png", "peiwen.png", "tp.png", "lb.png", "yl.png", "sz.png",
        "xl.png", "shang.png", "w.png", "xz.png", "h.png", "sl.png", "dk.png", "tianjia.png", "gw.png",
        "kf.png", "yxz.png", "xiaocaidan.png", "guanbibig.png", "cg.png", "fx.png", "sc.png", "denglu.png",
        "tou.png", "微信1x.png", "刷新1x.png", "liebiao.png", "close.png", "q.gif", "151.jpeg", "152.jpeg",
        "153.jpeg", "154.jpeg", "155.jpeg", "156.jpeg", "157.jpeg", "158.jpeg"};
    for (const QString &name : main)
        QTest::newRow(qPrintable(name)) << ":/draw/icon/" + name;
    const QStringList updater = {"bjaz.png", "xiaologo.png", "min-1.png", "max-1.png", "close-1.png", "restore-1.png"};
    for (const QString &name : updater)
        QTest::newRow(qPrintable("updater " + name)) << ":/icon/icon/" + name;
}

void NoticeWindowsTest::everyNamedPictureLoads()
{
    QFETCH(QString, path);
    // Both loaders run for each row, so they must bear repeated calls.
    loadDrawResources();
    loadUpdaterResources();
    QVERIFY2(!QImage(path).isNull(), qPrintable(path));
}

void NoticeWindowsTest::loadingAnimationMoves()
{
    loadDrawResources();
    QMovie movie(":/draw/icon/q.gif");
    QVERIFY(movie.isValid());
    // A still picture has one frame, and QMovie gives 0 when it cannot tell the number, so both
    // cases fail. Loading the file as a QImage, as above, would not notice a lost animation.
    QVERIFY(movie.frameCount() > 1);
}

void NoticeWindowsTest::formFontsRenderChinese_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("title font") << "Source Han Sans CN";
    QTest::newRow("option pages") << "SimHei";
    QTest::newRow("hint line") << "黑体";
    QTest::newRow("updater") << "微软雅黑";
}

void NoticeWindowsTest::formFontsRenderChinese()
{
    QFETCH(QString, family);
    loadDrawResources();
    QFont font(family);
    // QFontInfo names the font really used, while QFont::family would only return the family asked
    // for.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("WenQuanYi Zen Hei"));
    // The family name alone does not prove that Chinese can be drawn, so one character is looked
    // up.
    QVERIFY(QFontMetrics(font).inFont(QChar(0x56fe)));  // 图
}

void NoticeWindowsTest::screenshots()
{
    const Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::SubWindow;
    // ErrorImage sets its frameless flags and translucent background itself, so only the other two
    // windows are given them by hand.
    ErrorImage error;
    error.setMessage(QStringLiteral("正在导出图片，请勿关闭软件!"));
    saveFormShot(&error, "errorimage");
    IsFull full;
    full.setWindowFlags(full.windowFlags() | flags);
    full.setAttribute(Qt::WA_TranslucentBackground);
    saveFormShot(&full, "isfull");
    UpFrame frame;
    // Larger than the form's own 242 by 138, which upFrameHidesAndShowsAgain checks.
    frame.setFixedSize(250, 150);
    // Replaces the frame's flags, whereas the window above keeps its own and adds to them.
    frame.setWindowFlags(Qt::WindowStaysOnTopHint | flags);
    frame.setAttribute(Qt::WA_TranslucentBackground);
    saveFormShot(&frame, "upframe");
}

QTEST_MAIN(NoticeWindowsTest)
#include "tst_noticewindows.moc"
