/*
 * Drives the QR login dialog against local services and checks its form, its drawing, its polling
 * and the login file it stores. A typical test shows a dialog, waits with polling() until the
 * fetch has ended and the timer runs, reports a scan to the services, and then calls pollLogin
 * itself or lets the timer do it. The services, the captured debug lines and the global
 * sessionToken are shared by the tests, so init resets them before each row, and cleanup waits
 * until the thread pool is idle.
 */
#include "filebytes.h"
#include "formshots.h"
#include "loginfixture.h"
#include "loginsetting.h"
#include "q_http.h"
#include "qllq.h"
#include "smalltmpfs.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <qrencode.h>

#include <memory>

#include <sys/stat.h>

namespace {
const QString kWxCode = QStringLiteral("/index.php/api/Login/wxCode");
const QString kLoginCheck = QStringLiteral("/index.php/api/Login/loginCheck");

// Widgets are found by object name; findChild returns null when the form has no such name.
QLabel *erweima(Qllq &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("erweima"));
}

QWidget *cover(Qllq &dialog)
{
    return dialog.findChild<QWidget *>(QStringLiteral("sxewm"));
}

QPushButton *button(Qllq &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QString::fromLatin1(name));
}

// Empty when the fetch brought no data, because a missing key converts to an empty string.
QString scene(const Qllq &dialog)
{
    return dialog.m_codeData.value(QStringLiteral("scene_value")).toString();
}

// Ready once the code is drawn and polling has begun.
bool polling(const Qllq &dialog)
{
    return dialog.m_fetch.isFinished() && dialog.m_pollTimer->isActive();
}

// Returns the permission bits together with setuid, setgid and sticky, or -1 when stat fails, so a
// missing file never equals an expected mode.
int fileMode(const QString &path)
{
    struct stat info;
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

struct DialogDeleter
{
    void operator()(Qllq *dialog) const { delete dialog; }
};
using DialogPtr = std::unique_ptr<Qllq, DialogDeleter>;
} // namespace

class QllqTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void qrCodeFillsTheLabelModuleByModule_data();
    void qrCodeFillsTheLabelModuleByModule();
    void unencodableTextDrawsNothing_data();
    void unencodableTextDrawsNothing();

    void formAsBuilt();
    void fetchDrawsTheCodeAndStartsPolling();
    void failedFetchStillPolls();
    void expiryCoversTheCodeUntilRefresh();
    void scanLogsInAndStoresTheSetting();
    void failedSettingWriteRemovesTheEarlierFile();
    void closeWhileTheFetchStalls_data();
    void closeWhileTheFetchStalls();

    void screenshots();

private:
    LoginStandIn m_standIn;
    std::unique_ptr<DebugLines> m_debug;
};

void QllqTest::initTestCase()
{
    // Qt builds some standard paths from the application name, so it is set before anything else
    // runs.
    QCoreApplication::setApplicationName(QStringLiteral("Varotesk"));
    m_debug = std::make_unique<DebugLines>("varotesk.online");
    QVERIFY2(m_standIn.start({{"channelID", "local"}, {"DisplayVersion", "1.0.1"}}), qPrintable(m_standIn.error()));
}

void QllqTest::init()
{
    m_standIn.services().reset();
    m_debug->clear();
    // A successful login fills this global. Starting empty lets a test take a non-empty token as
    // proof of its own login.
    sessionToken.clear();
}

void QllqTest::cleanup()
{
    // No test leaves a fetch behind for the next one.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
}

void QllqTest::qrCodeFillsTheLabelModuleByModule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addRow("short text, smallest symbol") << QStringLiteral("scene-1") << QSize(180, 180);
    QTest::addRow("login address") << QStringLiteral("https://127.0.0.1:8443/qr/scene-0123456789abcdef")
                                   << QSize(180, 180);
    QTest::addRow("Chinese text, UTF-8") << QStringLiteral("扫码登录：会员") << QSize(180, 180);
    // A label that is not square needs its own row: here the modules are wider than they are high.
    QTest::addRow("wide label") << QStringLiteral("https://example.invalid/qr?x=1") << QSize(250, 180);
}

// Encodes the same text again with libqrencode and compares the label's picture with it module by
// module. Sampling the centre of each cell keeps the check independent of how the edges between
// modules are rounded to pixels.
void QllqTest::qrCodeFillsTheLabelModuleByModule()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QLabel label;
    label.resize(size);
    // Hidden first, so that the check after painting shows that paintQrCode brings the label into
    // view.
    label.hide();

    Qllq::paintQrCode(text, &label);

    QVERIFY(label.isVisibleTo(nullptr) || !label.isHidden());
    // A fixed format with alpha makes pixel() comparable with qRgba and keeps light modules
    // recognisable as transparent.
    const QImage image = label.pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), size);

    // Asks for version 2 or higher, error correction level Q, byte mode and case kept. The
    // reference must use the same settings as paintQrCode, or the two symbols would differ.
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1);
    QVERIFY(code);
    const int n = code->width;
    QVERIFY(n >= 25); // version 2 at least
    // With 25 modules on 180 pixels each module is 7.2 pixels wide, so the centre of module 3 is
    // read at int(3.5 * 7.2) = 25.
    const double moduleWidth = double(size.width()) / n;
    const double moduleHeight = double(size.height()) / n;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const QRgb pixel = image.pixel(int((x + 0.5) * moduleWidth), int((y + 0.5) * moduleHeight));
            // The symbol is stored row by row, one byte per module. Only the lowest bit tells dark
            // from light; the higher bits describe the kind of module.
            const bool dark = code->data[y * n + x] & 1;
            if (dark)
                QVERIFY2(pixel == qRgba(0, 0, 0, 255), qPrintable(QStringLiteral("module %1,%2").arg(x).arg(y)));
            else
                QVERIFY2(qAlpha(pixel) == 0, qPrintable(QStringLiteral("module %1,%2").arg(x).arg(y)));
        }
    }
    QRcode_free(code);

    // No quiet zone: the finder patterns reach the label's corners.
    QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 0, 255));
    QCOMPARE(image.pixel(size.width() - 1, 0), qRgba(0, 0, 0, 255));
    // The bottom right corner is left out, since a QR symbol has no finder pattern there.
    QCOMPARE(image.pixel(0, size.height() - 1), qRgba(0, 0, 0, 255));
}

void QllqTest::unencodableTextDrawsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << QString();
    // Even the largest symbol, version 40, holds only 1663 bytes at level Q, so 3000 cannot be
    // encoded.
    QTest::addRow("over the largest symbol") << QString(3000, QLatin1Char('a'));
}

void QllqTest::unencodableTextDrawsNothing()
{
    QFETCH(QString, text);
    QLabel label;
    label.resize(180, 180);
    // Plays the part of a code drawn earlier. It has to disappear when encoding fails, or the
    // label would go on showing a code that no longer belongs to the text.
    QPixmap earlier(180, 180);
    earlier.fill(Qt::red);
    label.setPixmap(earlier);

    Qllq::paintQrCode(text, &label);

    QVERIFY(label.pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!label.isHidden());
    // init emptied the captured lines, so this one line is the report of the failed encoding.
    QCOMPARE(m_debug->take().size(), 1);
}

void QllqTest::formAsBuilt()
{
    // Holds the code request back so that the dialog is still fetching while the form is checked.
    // The dialog is never shown, so the running animation checked at the end is started by the
    // constructor.
    QVERIFY(m_standIn.services().stall(kWxCode, 1000));
    Qllq dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("QllqClass"));
    QCOMPARE(dialog.size(), QSize(402, 529));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZorvaneAI图片格式转换"));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!dialog.windowIcon().isNull());

    // Places are relative to each widget's parent: "shuaxin" at 20,70 lies inside the cover
    // "sxewm", not at that spot in the dialog.
    const struct
    {
        const char *name;
        QRect place;
        QString text;
    } widgets[] = {
        {"widget_2", {0, 0, 400, 530}, {}},
        {"label_2", {0, 0, 401, 200}, {}},
        {"label_3", {0, 200, 401, 41}, QStringLiteral("ZorvaneAI图片格式转换")},
        {"erweima", {110, 270, 180, 180}, {}},
        {"label_4", {80, 490, 24, 24}, {}},
        {"label_5", {120, 490, 211, 21}, QStringLiteral("扫码关注微信公众号登录")},
        {"label_6", {10, 10, 81, 21}, QStringLiteral("会员登录")},
        {"guanbi", {360, 10, 31, 31}, {}},
        {"label_7", {85, 253, 21, 16}, QStringLiteral("┌")},
        {"label_8", {289, 253, 21, 16}, QStringLiteral("┐")},
        {"label_9", {85, 457, 21, 16}, QStringLiteral("└")},
        {"label_10", {289, 457, 21, 16}, QStringLiteral("┘")},
        {"sxewm", {110, 270, 180, 180}, {}},
        {"shuaxin", {20, 70, 140, 30}, QStringLiteral("扫码超时，点击刷新")},
    };
    for (const auto &expected : widgets) {
        QWidget *widget = dialog.findChild<QWidget *>(QString::fromLatin1(expected.name));
        QVERIFY2(widget, expected.name);
        QCOMPARE(widget->geometry(), expected.place);
        // An empty expected text is compared too, so a label that carries only a picture must have
        // no text. A widget that is neither label nor button is checked by its place alone.
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), expected.text);
        if (auto *push = qobject_cast<QPushButton *>(widget))
            QCOMPARE(push->text(), expected.text);
    }
    QVERIFY(!dialog.findChild<QLabel *>("label_2")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!dialog.findChild<QLabel *>("label_4")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!button(dialog, "guanbi")->icon().isNull());
    QCOMPARE(button(dialog, "guanbi")->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(button(dialog, "shuaxin")->parentWidget(), cover(dialog));
    QVERIFY(cover(dialog)->isHidden());

    // Fetching: the animation turns in the code's place and nothing is asked yet.
    QCOMPARE(erweima(dialog)->movie(), dialog.m_loadingMovie);
    QCOMPARE(dialog.m_loadingMovie->state(), QMovie::Running);
    QCOMPARE(dialog.m_loadingMovie->scaledSize(), QSize(41, 41));
    QVERIFY(!dialog.m_pollTimer->isActive());
    QCOMPARE(dialog.m_elapsed, 0);
}

void QllqTest::fetchDrawsTheCodeAndStartsPolling()
{
    Qllq dialog;
    dialog.show();
    // QTRY_VERIFY runs the event loop while it waits, which the dialog needs to receive the result
    // of the fetch and start its timer.
    QTRY_VERIFY(polling(dialog));
    QCOMPARE(dialog.m_pollTimer->interval(), 3000);
    QCOMPARE(dialog.m_loadingMovie->state(), QMovie::NotRunning);
    QVERIFY(!scene(dialog).isEmpty());

    // The expected picture comes from paintQrCode itself, so this test covers which address is
    // drawn; how a symbol is drawn is covered by the module test.
    QLabel expected;
    expected.resize(180, 180);
    Qllq::paintQrCode(dialog.m_codeData.value("qr_code_url").toString(), &expected);
    QCOMPARE(erweima(dialog)->pixmap(Qt::ReturnByValue).toImage(), expected.pixmap(Qt::ReturnByValue).toImage());
    // A QLabel shows either a movie or a pixmap, so drawing the code has to take the animation off
    // the label.
    QVERIFY(!erweima(dialog)->movie());
    QCOMPARE(m_standIn.services().log(kWxCode).size(), 1);
}

void QllqTest::failedFetchStillPolls()
{
    // All four tries of the code request fail.
    QVERIFY(m_standIn.services().fault(kWxCode, 500, 4));
    Qllq dialog;
    dialog.show();
    QTRY_VERIFY(polling(dialog));
    // polling() holds after a failed fetch as well, since it asks only that the fetch has ended
    // and the timer runs. The empty data is what shows the failure.
    QVERIFY(dialog.m_codeData.isEmpty());
    QCOMPARE(dialog.m_loadingMovie->state(), QMovie::NotRunning);
    QVERIFY(erweima(dialog)->pixmap(Qt::ReturnByValue).isNull());

    // The tick asks with an empty scene and counts as not scanned.
    dialog.pollLogin();
    QVERIFY(dialog.isVisible());
    // pollLogin returns after its request has been answered, so the log can be read at once. The
    // timer's own first tick is three seconds away, which leaves the direct call as the only
    // check.
    const QJsonArray checks = m_standIn.services().log(kLoginCheck);
    QCOMPARE(checks.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(checks.at(0).toObject().value("body").toString().toUtf8()).object();
    QCOMPARE(body.value("wechat_flag").toString(), QString());
}

void QllqTest::expiryCoversTheCodeUntilRefresh()
{
    Qllq dialog;
    dialog.show();
    QTRY_VERIFY(polling(dialog));
    // Discards any tick the timer may have added while the test was waiting.
    dialog.m_elapsed = 0;

    // Each unsuccessful poll adds 3 seconds: 59 calls give 177 and the code stays open, and the
    // 60th completes 180, shows the cover, stops the timer and sets the count back to 0. Calling
    // pollLogin directly saves three minutes of waiting.
    for (int tick = 1; tick < 60; ++tick)
        dialog.pollLogin();
    QVERIFY(cover(dialog)->isHidden());
    QVERIFY(dialog.m_pollTimer->isActive());
    QCOMPARE(dialog.m_elapsed, 177);

    dialog.pollLogin();
    QVERIFY(cover(dialog)->isVisible());
    QVERIFY(!dialog.m_pollTimer->isActive());
    QCOMPARE(dialog.m_elapsed, 0);

    // Scanned while covered: nothing asks, so nothing is seen.
    QVERIFY(m_standIn.services().scan(scene(dialog), 9, QStringLiteral("赵六")));
    const int checksBefore = m_standIn.services().log(kLoginCheck).size();
    // Longer than the 3000 ms poll interval, so a timer that was still running would have asked at
    // least once.
    QTest::qWait(3500);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_standIn.services().log(kLoginCheck).size(), checksBefore);

    // The refresh resumes with the same scene, which now logs in.
    QTest::mouseClick(button(dialog, "shuaxin"), Qt::LeftButton);
    QVERIFY(cover(dialog)->isHidden());
    QVERIFY(dialog.m_pollTimer->isActive());
    // No direct pollLogin here: the restarted timer itself has to make the check, and its first
    // tick after 3 seconds fits into the limit of 5.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 5000);
    QVERIFY(!dialog.isVisible());
    // Still the single request from the start, so the refresh did not fetch another code.
    QCOMPARE(m_standIn.services().log(kWxCode).size(), 1);
    QVERIFY(!sessionToken.empty());
}

void QllqTest::scanLogsInAndStoresTheSetting()
{
    const QString setting = Online::loginSettingPath();
    QVERIFY(!setting.isEmpty());
    // An earlier, longer file must not leave a tail behind.
    QVERIFY(writeFile(setting, QByteArray(20000, 'x')));

    Qllq dialog;
    QElapsedTimer sinceScan;
    QTimer scanner;
    // exec() blocks this function, so the scan has to come from a timer that runs inside the
    // dialog's event loop. It looks every 20 ms and scans once the scene is known.
    connect(&scanner, &QTimer::timeout, this, [&] {
        if (!polling(dialog))
            return;
        // Stopping first keeps it to one scan, even when the QVERIFY below leaves the lambda
        // early.
        scanner.stop();
        QVERIFY(m_standIn.services().scan(scene(dialog), 31337, QStringLiteral("王五")));
        sinceScan.start();
    });
    scanner.start(20);
    QTimer::singleShot(20000, &dialog, &QDialog::reject); // never hang

    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // If the clock was never started, no scan took place and elapsed() would have no defined
    // value.
    QVERIFY(sinceScan.isValid());
    // The next tick comes at most 3 seconds after the scan; the rest of the limit is room for the
    // request and for storing the file.
    QVERIFY2(sinceScan.elapsed() < 5500, qPrintable(QString::number(sinceScan.elapsed())));

    const QByteArray bytes = readFile(setting);
    QJsonParseError error;
    const QJsonObject stored = QJsonDocument::fromJson(bytes, &error).object();
    // The parser rejects text after the end of the document, so any of the 20000 old bytes left in
    // the file would show up here as an error.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(bytes.contains("\n    \"")); // indented
    QVERIFY(bytes.contains(QStringLiteral("王五").toUtf8()));
    QCOMPARE(stored.value("username").toString(), QStringLiteral("王五"));
    QCOMPARE(stored.value("id").toInt(), 31337);
    QVERIFY(stored.value("headImg").toString().startsWith("https://"));
    QCOMPARE(stored.value("token").toString().toStdString(), sessionToken);
    QVERIFY(!sessionToken.empty());
    // The file holds the session token, so only its owner may read it or enter its folder.
    QCOMPARE(fileMode(setting), 0600);
    QCOMPARE(fileMode(QFileInfo(setting).path()), 0700);

    const QString token = QString::fromStdString(sessionToken);
    for (const QString &line : m_debug->take())
        QVERIFY2(!line.contains(token), qPrintable(line));
}

void QllqTest::failedSettingWriteRemovesTheEarlierFile()
{
    const QString folder = QFileInfo(Online::loginSettingPath()).path();
    QVERIFY(!folder.isEmpty());
    // A tiny file system mounted over the setting's folder can be filled up without touching the
    // real disk. Where it cannot be mounted, the test is skipped and not failed.
    const SmallTmpfs disk(folder, "size=16k,mode=0700");
    if (!disk.mounted())
        QSKIP(SmallTmpfs::skipReason());

    // An earlier account's login, then a disk with no room left.
    const QString setting = Online::loginSettingPath();
    // Has to be written before the filler, while there is still room for it.
    QVERIFY(writeFile(setting, R"({"token":"earlier-account","username":"old"})"));
    {
        QFile filler(folder + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        // QFile buffers its writes, so a full disk may show only when flush() hands the block to
        // the system. The loop ends at the first write or flush that fails.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    Qllq dialog;
    dialog.show();
    QTRY_VERIFY(polling(dialog));
    QVERIFY(m_standIn.services().scan(scene(dialog), 5, QStringLiteral("new")));
    // Drops the lines logged so far, so that those counted below come from this one poll.
    m_debug->clear();
    dialog.pollLogin();

    // The login holds, but no earlier login can come back from the file.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!sessionToken.empty());
    const QStringList lines = m_debug->take();
    QVERIFY(!QFile::exists(setting));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains("login setting not written"));
    QVERIFY(!lines[0].contains(QString::fromStdString(sessionToken)));
    // Hidden files are listed as well, so a temporary file left by the failed write would be
    // noticed.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{"filler"});
}

void QllqTest::closeWhileTheFetchStalls_data()
{
    QTest::addColumn<bool>("deleteAtOnce");
    // The two rows differ in when the dialog is destroyed: with its request still stalled, or
    // closed first and kept until the result has reached it.
    QTest::addRow("deleted while the request runs") << true;
    QTest::addRow("deleted after the code arrived") << false;
}

void QllqTest::closeWhileTheFetchStalls()
{
    QFETCH(bool, deleteAtOnce);
    QVERIFY(m_standIn.services().stall(kWxCode, 1500));
    // Kept on the heap because the test itself chooses the moment of deletion.
    DialogPtr dialog(new Qllq);
    dialog->show();
    // Gives the request time to get under way while staying well inside the stall, which the next
    // check confirms.
    QTest::qWait(200);
    QVERIFY(!dialog->m_fetch.isFinished());

    QTest::mouseClick(button(*dialog, "guanbi"), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->m_fetch.isFinished()); // closed at once, not after the request

    if (!deleteAtOnce) {
        QTRY_VERIFY(dialog->m_fetch.isFinished());
        QTest::qWait(100); // send_init arrives at a closed dialog
        // A result that comes in after closing must not start the polling for a dialog that is no
        // longer on show.
        QVERIFY(!dialog->m_pollTimer->isActive());
        QCOMPARE(dialog->m_loadingMovie->state(), QMovie::NotRunning);
    }
    dialog.reset();
    // Deleting waited for the request: it is answered and no pool thread is left.
    QCOMPARE(m_standIn.services().log(kWxCode).size(), 1);
    // The pool counts its thread as busy a moment after the fetch itself has ended.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QTest::qWait(100);
    QCOMPARE(m_standIn.services().log(kLoginCheck).size(), 0);
}

void QllqTest::screenshots()
{
    {
        QVERIFY(m_standIn.services().stall(kWxCode, 1500));
        // The stall keeps the animation on show for the first picture. The block ends this dialog
        // before the next one is created.
        Qllq loading;
        saveFormShot(&loading, QStringLiteral("qllq-loading"));
        loading.reject();
    }
    Qllq dialog;
    dialog.show();
    QTRY_VERIFY(polling(dialog));
    saveFormShot(&dialog, QStringLiteral("qllq"));
    // Starting from 177, a single poll reaches the time limit, so the 59 polls before it are not
    // needed.
    dialog.m_elapsed = 177;
    dialog.pollLogin();
    QVERIFY(cover(dialog)->isVisible());
    saveFormShot(&dialog, QStringLiteral("qllq-expired"));
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(QllqTest)
#include "tst_qllq.moc"
