// The update check against a stand-in of the update service, with a fake updater in the
// program folder that leaves a marker when it runs.
#include "draw.h"
#include "ui_draw.h"

#include "extratrust.h"
#include "noticewindows.h"
#include "programfolderfixture.h"
#include "qttrust.h"
#include "servicesprocess.h"
#include "testcerts.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

namespace {
// Each test shows a real draw window, points it at a local service process and calls
// dealCheckForUpdates(), then judges the result from outside: which parts of the window are
// visible, whether the script named Tolbrin left its marker, and what the service logged. The
// certificates and the trusted CA are set up once, before the shared service starts. init() then
// resets that service and makes a new program folder for each test or data row. Registry values,
// the script and the service's behaviour have to be in place before the check is called.
const QString kAppVersion = QStringLiteral("/index.php/api/Sys/appVersion");

// The pair passed in decides whether the window can trust the service: one comes from the CA
// registered in initTestCase(), the other from a different CA.
ServicesProcess::Options servicesOptions(const TestCerts::Pair &pair, const QString &dataFolder)
{
    ServicesProcess::Options options;
    options.cert = pair.cert;
    options.key = pair.key;
    options.dataFolder = dataFolder;
    return options;
}

// Nothing means that the window stays up with neither the notice frame nor the error image.
enum Outcome { Notice, Updater, Nothing, StartFailed };
enum UpdaterFile { Present, Missing, NotExecutable };
// The script also decides how a row's status is read: an HTTP status for ScriptedBody, a delay in
// milliseconds for Stall, and unused for OwnAnswer and Dropped.
enum Script { OwnAnswer, ScriptedBody, Stall, Dropped };
} // namespace
// QTest columns and QFETCH carry these enums as meta types, so each enum used in a column needs
// its declaration.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(UpdaterFile)
Q_DECLARE_METATYPE(Script)

class UpdateCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void check_data();
    void check();
    void secondCheckWhileWaitingDoesNothing();
    void untrustedServerDoesNothing();

private:
    void writeFakeUpdater(UpdaterFile kind);
    // Usable only between init() and cleanup(), while m_program holds a folder.
    QString marker() const { return m_program->filePath(QStringLiteral("tolbrin-started")); }

    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
    std::unique_ptr<ProgramFolderFixture> m_program;
};

void UpdateCheckTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    // Trusted the way the program trusts the build's CA; here it is the test's own.
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    // This call takes no path, so the CA file is set before it.
    Online::trustExtraCaInQt();
    QVERIFY(QDir().mkpath(m_work.filePath("data")));
    QVERIFY2(m_services.start(servicesOptions(m_certs.server(), m_work.filePath("data"))),
             qPrintable(m_services.error()));
}

void UpdateCheckTest::init()
{
    // One process serves all rows, and check() expects exactly one logged request in most of them,
    // so nothing may carry over from the row before.
    m_services.reset();
    m_program = std::make_unique<ProgramFolderFixture>();
    QVERIFY(m_program->isValid());
}

void UpdateCheckTest::cleanup()
{
    m_program.reset();
}

void UpdateCheckTest::cleanupTestCase()
{
    m_services.stop();
}

void UpdateCheckTest::writeFakeUpdater(UpdaterFile kind)
{
    // The folder is new for each row, so returning early leaves it with no Tolbrin at all.
    if (kind == Missing)
        return;
    // Arguments and working folder go into the marker, written whole under its final name.
    QFile script(m_program->filePath(QStringLiteral("Tolbrin")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The folder is taken from $0 rather than the working folder, so the marker lands beside the
    // script wherever it was started from. Started without arguments, it writes "0" on the first
    // line and the working folder on the second.
    script.write("#!/bin/sh\n"
                 "here=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$#\" \"$(pwd)\" > \"$here/marker.part\"\n"
                 "mv \"$here/marker.part\" \"$here/tolbrin-started\"\n");
    script.close();
    // The mode is given in full, so NotExecutable ends up with read and write bits only.
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
    if (kind == Present)
        mode |= QFile::ExeOwner;
    QVERIFY(script.setPermissions(mode));
}

void UpdateCheckTest::check_data()
{
    // Values in a row must follow this column order and match the column types exactly.
    QTest::addColumn<int>("offered");   // the stand-in's version id; -1: none
    QTest::addColumn<QVariant>("installed"); // VersionID; invalid: none
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<UpdaterFile>("updater");
    QTest::addColumn<Outcome>("outcome");

    const QByteArray none;
    QTest::newRow("same id") << 12 << QVariant(12) << OwnAnswer << 200 << none << Present << Notice;
    QTest::newRow("newer id") << 13 << QVariant(12) << OwnAnswer << 200 << none << Present << Updater;
    // Any difference counts, not just a higher id: 12 offered against 13 installed still starts
    // the updater.
    QTest::newRow("lower id") << 12 << QVariant(13) << OwnAnswer << 200 << none << Present << Updater;
    // A missing VersionID counts as 0, so an offered 0 is the same version.
    QTest::newRow("id 0, no VersionID") << 0 << QVariant() << OwnAnswer << 200 << none << Present << Notice;
    QTest::newRow("empty data") << -1 << QVariant(12) << OwnAnswer << 200 << none << Present << Notice;
    // The rejected answers below belong to rows with 13 offered and 12 installed. If one were
    // accepted as version 13, the updater would start, so Nothing shows that it was refused.
    QTest::newRow("code 500") << 13 << QVariant(12) << ScriptedBody << 200 << QByteArray(R"({"code":500})")
                              << Present << Nothing;
    QTest::newRow("code 500 with data") << 13 << QVariant(12) << ScriptedBody << 200
                                        << QByteArray(R"({"code":500,"data":{"id":13}})") << Present << Nothing;
    // The body alone would be a valid offer; the HTTP status is what rules it out.
    QTest::newRow("HTTP 500") << 13 << QVariant(12) << ScriptedBody << 500
                              << QByteArray(R"({"code":200,"data":{"id":13}})") << Present << Nothing;
    QTest::newRow("data array") << 13 << QVariant(12) << ScriptedBody << 200
                                << QByteArray(R"({"code":200,"data":[{"id":13}]})") << Present << Nothing;
    QTest::newRow("null data") << 13 << QVariant(12) << ScriptedBody << 200 << QByteArray(R"({"code":200,"data":null})")
                               << Present << Nothing;
    QTest::newRow("code as text") << 13 << QVariant(12) << ScriptedBody << 200
                                  << QByteArray(R"({"code":"200","data":{"id":13}})") << Present << Nothing;
    QTest::newRow("id as text") << 13 << QVariant(12) << ScriptedBody << 200
                                << QByteArray(R"({"code":200,"data":{"id":"13"}})") << Present << Nothing;
    QTest::newRow("not JSON") << 13 << QVariant(12) << ScriptedBody << 200 << QByteArray("<html>busy</html>")
                              << Present << Nothing;
    // Here 1500 is the delay in milliseconds, longer than the second the check waits.
    QTest::newRow("answer after 1.5 s") << 13 << QVariant(12) << Stall << 1500 << none << Present << Nothing;
    QTest::newRow("connection dropped") << 13 << QVariant(12) << Dropped << 0 << none << Present << Nothing;
    // The ids differ, so the check gets as far as starting the updater, and the start itself
    // fails.
    QTest::newRow("no updater") << 13 << QVariant(12) << OwnAnswer << 200 << none << Missing << StartFailed;
    QTest::newRow("updater not executable") << 13 << QVariant(12) << OwnAnswer << 200 << none << NotExecutable
                                            << StartFailed;
}

void UpdateCheckTest::check()
{
    QFETCH(int, offered);
    QFETCH(QVariant, installed);
    QFETCH(Script, script);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(UpdaterFile, updater);
    QFETCH(Outcome, outcome);

    QMap<QString, QVariant> registry{{"DisplayVersion", "1.0.12"}};
    if (installed.isValid())
        registry.insert("VersionID", installed);
    QVERIFY(m_program->setRegistry(registry));
    writeFakeUpdater(updater);
    if (offered >= 0)
        QVERIFY(m_services.addVersion(offered, QStringLiteral("1.0.%1").arg(offered), QStringLiteral("修复")));
    // OwnAnswer matches no branch and leaves the service to answer from the versions added above.
    if (script == ScriptedBody)
        QVERIFY(m_services.answer(kAppVersion, status, body));
    else if (script == Stall)
        QVERIFY(m_services.stall(kAppVersion, status));
    else if (script == Dropped)
        // Qt sends a GET again on a fresh connection when one closes unanswered, up to a few times.
        QVERIFY(m_services.dropConnection(kAppVersion, 5));

    draw window;
    window.m_updateServiceBase = m_services.base();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The outcome is settled when this returns: the window is examined below without polling, and
    // only the log and the marker are waited for.
    window.dealCheckForUpdates();

    // The request carries the product's query, in this order, and asks for JSON.
    QTRY_VERIFY(!m_services.log(kAppVersion).isEmpty());
    // With dropped connections the resent GETs may be logged too, so the count is not fixed.
    if (script != Dropped)
        QCOMPARE(m_services.log(kAppVersion).size(), 1);
    const QJsonObject request = m_services.log(kAppVersion).at(0).toObject();
    QCOMPARE(request.value("target").toString(), kAppVersion + QStringLiteral("?sid=10&clientType=1"));
    // Each logged header is a name and value pair. Names are compared without regard to case, as
    // HTTP defines them, and one matching pair is enough.
    bool jsonContentType = false;
    for (const QJsonValue &header : request.value("headers").toArray())
        jsonContentType |= header.toArray().at(0).toString().compare("Content-Type", Qt::CaseInsensitive) == 0
            && header.toArray().at(1).toString() == QLatin1String("application/json");
    QVERIFY(jsonContentType);

    switch (outcome) {
    case Updater: {
        QVERIFY(!window.isVisible());
        // The script runs as a separate process, so its marker can appear after the check has
        // returned.
        QTRY_VERIFY(QFile::exists(marker()));
        QFile file(marker());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The last newline would give an empty third part, hence SkipEmptyParts. The canonical
        // path resolves symbolic links in the temporary folder's path.
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"0", QDir(m_program->path()).canonicalPath()}));
        QVERIFY(!window.m_upFrame->isVisible());
        break;
    }
    case Notice:
        QVERIFY(window.m_upFrame->isVisible());
        QVERIFY(window.isVisible());
        break;
    case StartFailed:
        QVERIFY(window.isVisible());
        QVERIFY(window.m_errorImage->isVisible());
        QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("无法启动更新程序"));
        QVERIFY(!window.m_upFrame->isVisible());
        break;
    case Nothing:
        QVERIFY(window.isVisible());
        QVERIFY(!window.m_upFrame->isVisible());
        QVERIFY(!window.m_errorImage->isVisible());
        break;
    }
    // The marker's absence proves something only after some time. In the stalled row the check
    // gives up after about 1 s and the answer is due at 1.5 s, so another 1000 ms reaches past it.
    if (outcome != Updater) {
        // A late answer or a late start must not change anything either.
        QTest::qWait(outcome == Nothing && script == Stall ? 1000 : 300);
        QVERIFY(!QFile::exists(marker()));
        QVERIFY(window.isVisible());
        QCOMPARE(window.m_upFrame->isVisible(), outcome == Notice);
    }
}

void UpdateCheckTest::secondCheckWhileWaitingDoesNothing()
{
    // Installed and offered id are both 12, so a completed check shows the notice and leaves the
    // window open for another one.
    QVERIFY(m_program->setRegistry({{"VersionID", 12}}));
    writeFakeUpdater(Present);
    QVERIFY(m_services.addVersion(12, QStringLiteral("1.0.12"), QString()));
    // The first answer is held back a little: the second click below comes in the wait's
    // first round of events, and the answer still arrives well within the wait's second.
    QVERIFY(m_services.stall(kAppVersion, 200));

    draw window;
    window.m_updateServiceBase = m_services.base();
    window.show();
    int nestedCalls = 0;
    // Arrives while the first check waits for its answer, as a second menu click would.
    QTimer::singleShot(0, &window, [&window, &nestedCalls] {
        ++nestedCalls;
        window.dealCheckForUpdates();
    });
    window.dealCheckForUpdates();
    // No events are processed between setting the timer and the check, so a count of 1 proves that
    // the second call came inside the first.
    QCOMPARE(nestedCalls, 1);
    QVERIFY(window.m_upFrame->isVisible());
    // The nested call sent no request of its own.
    QCOMPARE(m_services.log(kAppVersion).size(), 1);

    // Once the check is over a new one runs again.
    window.m_upFrame->hide();
    window.dealCheckForUpdates();
    // The frame was hidden just before, so only the new check can have shown it again.
    QVERIFY(window.m_upFrame->isVisible());
    QTRY_COMPARE(m_services.log(kAppVersion).size(), 2);
}

// The offer of 13 against 12 would start the updater if the certificate were accepted.
void UpdateCheckTest::untrustedServerDoesNothing()
{
    ServicesProcess stranger;
    QVERIFY(QDir().mkpath(m_work.filePath("stranger")));
    QVERIFY2(stranger.start(servicesOptions(m_certs.otherCaServer(), m_work.filePath("stranger"))),
             qPrintable(stranger.error()));
    QVERIFY(m_program->setRegistry({{"VersionID", 12}}));
    writeFakeUpdater(Present);
    QVERIFY(stranger.addVersion(13, QStringLiteral("1.0.13"), QString()));

    draw window;
    window.m_updateServiceBase = stranger.base();
    window.show();
    window.dealCheckForUpdates();
    QTest::qWait(300);
    QVERIFY(window.isVisible());
    QVERIFY(!window.m_upFrame->isVisible());
    QVERIFY(!QFile::exists(marker()));
    // An empty log shows that the connection failed before any request was handed over.
    QVERIFY(stranger.log(kAppVersion).isEmpty());
    stranger.stop();
}

// The tests show widgets, so they need a full application object. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(UpdateCheckTest)
#include "tst_updatecheck.moc"
