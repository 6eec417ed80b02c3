// The built Varotesk and Tolbrin under Xvfb, against the stand-in services on the local
// run's fixed ports (the addresses both programs were built with): the tool menu, the
// about box, and "检查更新" handing over to the updater's offer.
#include "draw.h"
#include "ui_draw.h"

#include "endprocess.h"
#include "localrunservices.h"
#include "programfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {
const char kUnderXvfb[] = "VAROTESK_E2E_UNDER_XVFB";

QString built(const QString &name)
{
    return qEnvironmentVariable("VAROTESK_BIN_DIR") + QLatin1Char('/') + name;
}

// Runs a short tool and gives its standard output, trimmed.
QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(15000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Visible windows of a process whose name matches the pattern ("" for any).
QStringList visibleWindows(qint64 pid, const QString &name = QString())
{
    QStringList arguments{"search", "--all", "--onlyvisible", "--pid", QString::number(pid)};
    if (!name.isEmpty())
        arguments << "--name" << name;
    const QString out = runTool("xdotool", arguments);
    return out.isEmpty() ? QStringList() : out.split('\n');
}

bool copyExecutable(const QString &from, const QString &to)
{
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}
} // namespace

class UpdateCheckEndToEndTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void menuAboutBoxAndUpdateOffer();

private:
    void stopAll();
    QPoint menuButtonCentre();
    // Opens the tool menu with a click on its button; then downs times Down and Return.
    void openMenuAndChoose(qint64 pid, const QString &window, int downs);
    void screenshot(const QString &name);
    qint64 runningTolbrin() const;

    QTemporaryDir m_root;
    QString m_programDir;
    QString m_updatesDir;
    LocalRunServices m_services;
    QProcess m_varotesk;
};

void UpdateCheckEndToEndTest::initTestCase()
{
    if (!QFileInfo(built("Varotesk")).isExecutable() || !QFileInfo(built("Tolbrin")).isExecutable())
        QSKIP("Varotesk or Tolbrin is not built");
    const QString unavailable = LocalRunServices::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    if (runTool("sh", {"-c", "command -v xdotool"}).isEmpty())
        QSKIP("xdotool is missing (scripts/setup installs it)");

    // An installed program folder at version 1, and a stand-in offering version 2.
    m_programDir = m_root.filePath("program");
    m_updatesDir = m_root.filePath("updates");
    QVERIFY(QDir().mkpath(m_programDir));
    QVERIFY(QDir().mkpath(m_updatesDir + "/2/files"));
    QFile version(m_updatesDir + "/2/version.json");
    QVERIFY(version.open(QIODevice::WriteOnly));
    version.write(R"({"version":"2.0.0","versionDesc":"修复了若干问题"})");
    version.close();
    QFile readme(m_updatesDir + "/2/files/readme.txt");
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.write("version two\n");
    readme.close();
    QVERIFY(copyExecutable(built("Varotesk"), m_programDir + "/Varotesk"));
    QVERIFY(copyExecutable(built("Tolbrin"), m_programDir + "/Tolbrin"));
    QSettings registry(m_programDir + "/registry.ini", QSettings::IniFormat);
    registry.setValue("VersionID", 1);
    registry.setValue("DisplayVersion", "1.0.0");
    registry.setValue("deviceCode", "S-1-5-21-1-2-3");
    registry.sync();
    QVERIFY(QFile::setPermissions(registry.fileName(), QFile::ReadOwner | QFile::WriteOwner));

    // The window measured in process: the same form, so the same place of the menu button.
    QVERIFY(QDir().mkpath(m_root.filePath("measure")));
    Platform::setProgramFolder(m_root.filePath("measure"));
}

void UpdateCheckEndToEndTest::cleanup()
{
    stopAll();
}

qint64 UpdateCheckEndToEndTest::runningTolbrin() const
{
    const QString wanted = QDir(m_programDir).canonicalPath() + "/Tolbrin";
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            return pid;
    }
    return 0;
}

void UpdateCheckEndToEndTest::stopAll()
{
    // Only the processes this test started: the program, the updater it started, the stand-in.
    if (const qint64 tolbrin = runningTolbrin())
        ::kill(pid_t(tolbrin), SIGKILL);
    endProcess(m_varotesk);
    m_services.stop();
}

QPoint UpdateCheckEndToEndTest::menuButtonCentre()
{
    draw window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the measuring window was not shown; the button's place may be off");
    QPushButton *button = window.ui->pushButton_15;
    return button->mapTo(&window, button->rect().center());
}

void UpdateCheckEndToEndTest::openMenuAndChoose(qint64 pid, const QString &window, int downs)
{
    const QPoint at = menuButtonCentre();
    const int windowsBefore = visibleWindows(pid).size();
    runTool("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())});
    runTool("xdotool", {"click", "1"});
    // The menu is a window of its own: keys go to it once it shows.
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(pid).size() > windowsBefore, 10000);
    QTest::qWait(200);
    if (downs == 0)
        return;
    for (int i = 0; i < downs; ++i) {
        runTool("xdotool", {"key", "Down"});
        QTest::qWait(100);
    }
    runTool("xdotool", {"key", "Return"});
    QTest::qWait(500);
}

void UpdateCheckEndToEndTest::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("VAROTESK_FORM_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    runTool("import", {"-window", "root", folder + "/" + name + ".png"});
}

void UpdateCheckEndToEndTest::menuAboutBoxAndUpdateOffer()
{
    QVERIFY(m_services.start(m_root.filePath("servicesdata"), m_updatesDir));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_LOGGING_RULES", "varotesk.window.debug=true");
    m_varotesk.setProcessEnvironment(environment);
    m_varotesk.setProcessChannelMode(QProcess::MergedChannels);
    m_varotesk.setWorkingDirectory(m_programDir);
    m_varotesk.start(m_programDir + "/Varotesk", QStringList());
    QVERIFY(m_varotesk.waitForStarted(10000));
    const qint64 pid = m_varotesk.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(pid, "ZorvaneAI").isEmpty(), 20000);
    const QString mainWindow = visibleWindows(pid, "ZorvaneAI").constFirst();
    QTest::qWait(500);

    // The menu, open below its button.
    const int windowsWithoutMenu = visibleWindows(pid).size();
    openMenuAndChoose(pid, mainWindow, 0);
    screenshot("e2e-toolmenu");
    runTool("xdotool", {"key", "Escape"});
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(pid).size(), windowsWithoutMenu, 10000);

    // "关于软件", the fourth entry, past the separator.
    openMenuAndChoose(pid, mainWindow, 4);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(pid, "^AboutMe$").isEmpty(), 10000);
    QTest::qWait(300);
    screenshot("e2e-aboutme");
    QVERIFY(!visibleWindows(pid, "ZorvaneAI").isEmpty());

    // "检查更新": the window hides and the updater shows its offer of version 2.
    openMenuAndChoose(pid, mainWindow, 2);
    QTRY_VERIFY_WITH_TIMEOUT(runningTolbrin() != 0, 15000);
    const qint64 tolbrin = runningTolbrin();
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(tolbrin).isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(pid, "ZorvaneAI").isEmpty(), 5000);
    QCOMPARE(m_varotesk.state(), QProcess::Running);
    QTest::qWait(500);
    screenshot("e2e-update-offer");

    // Both programs asked the update service for the current version; the updater then
    // looked for what is newer, which only an offer of version 2 leads to.
    int appVersionQueries = 0;
    bool productQuery = false;
    QStringList paths;
    for (const QJsonValue &entry : m_services.log()) {
        const QString path = entry.toObject().value("path").toString();
        paths << path;
        if (path == QLatin1String("/index.php/api/Sys/appVersion")) {
            ++appVersionQueries;
            productQuery |= entry.toObject().value("target").toString().endsWith("?sid=10&clientType=1");
        }
    }
    QVERIFY2(appVersionQueries >= 2, qPrintable(paths.join(' ')));
    QVERIFY(productQuery);
    const QByteArray output = m_varotesk.readAll();
    QVERIFY2(output.contains("yes Tolbrin"), output.constData());
}

int main(int argc, char *argv[])
{
    // A display of its own, so no window reaches a real desktop.
    if (qEnvironmentVariableIsEmpty(kUnderXvfb)) {
        qputenv(kUnderXvfb, "1");
        std::vector<char *> arguments{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                      const_cast<char *>("-s"), const_cast<char *>("-screen 0 1400x1000x24")};
        for (int i = 0; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execvp("xvfb-run", arguments.data());
        perror("xvfb-run");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    UpdateCheckEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatecheck_e2e.moc"
