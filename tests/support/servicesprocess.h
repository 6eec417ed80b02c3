#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs varotesk-services on free loopback ports for a test, waits until it listens, and
// drives its control port: scripted answers, made-up failures, scenario switches, update
// scenarios, QR scans and the request log.
//
//   TestCerts certs;                                   // tests/support/testcerts.h
//   QVERIFY2(certs.generate(), qPrintable(certs.error()));
//   Online::setExtraCaFile(certs.caFile().toStdString());
//   ServicesProcess services;
//   ServicesProcess::Options options{certs.server().cert, certs.server().key, dir.filePath("data")};
//   options.wrongCert = certs.otherCaServer().cert;    // only for wrong-certificate downloads
//   options.wrongKey = certs.otherCaServer().key;
//   QVERIFY2(services.start(options), qPrintable(services.error()));
//   client.userServiceBase = services.base().toStdString();
//
//   // The next two answers of the route, then its own answers again:
//   services.answer("/index.php/api/User/user_info", 200, R"({"code":"200"})");
//   services.answer("/index.php/api/User/user_info", 200, "<html>oops</html>", "text/html");
//
//   // An update with one version of two files, the second one cut half-way:
//   services.addVersion(7, "1.0.7", "修复");
//   services.addUpdateFile(7, {"/Varotesk", "program bytes"});
//   const QString url = services.addUpdateFile(7, {"/plugins/x.so", "plugin bytes"});
//   services.cutDownload(ServicesProcess::pathOf(url));
//
// Every scripted answer, fault and switch lasts until used up or until reset(); reset()
// (call it in init()) also clears update scenarios and the log. Records and logins stay.
class ServicesProcess
{
public:
    struct Options
    {
        QString cert = QString();
        QString key = QString();
        QString dataFolder = QString();
        QString updatesFolder = QString();  // optional: one folder per version id (see services/updateroutes.cpp)
        QString visionKeysFile = QString(); // optional INI with visionAccessKeyId and visionSecretAccessKey;
                                            // without it the vision route refuses every request
        QString wrongCert = QString(); // optional: a listener with this certificate (one no client
        QString wrongKey = QString();  // trusts) serves update files for refusal tests
    };

    ~ServicesProcess();

    bool start(const Options &options);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    QString error() const { return m_error; }

    int port() const { return m_port; }
    int controlPort() const { return m_controlPort; }
    int plainPort() const { return m_plainPort; }            // plain-http listener of update files
    int wrongCertificatePort() const { return m_wrongPort; } // 0 without Options::wrongCert
    QString base() const; // https://127.0.0.1:port
    std::string url(const QString &path) const { return (base() + path).toStdString(); }
    // The path of an address, as the scripted answers below take it.
    static QString pathOf(const QString &url);

    // Scripted answers: queued per path (exactly the request's path, without the query),
    // used up in order, count times each; they take precedence over fault().
    // status with this raw body and content type ("", "not json", R"({"code":"200"})",
    // R"({"code":200})" without data, any JSON):
    bool answer(const QString &path, int status, const QByteArray &body,
                const QByteArray &contentType = "application/json", int count = 1);
    bool stall(const QString &path, int ms, int count = 1); // then the route's own answer
    bool dropConnection(const QString &path, int count = 1); // closed before any answer
    bool cutDownload(const QString &path, int count = 1);    // own answer, cut after half its length
    bool notFoundPage(const QString &path, int count = 1);   // 404 with an HTML page
    bool redirect(const QString &path, const QString &location = QString(), int count = 1); // 302
    // 200 with bytes of filler (0: without end), with its length announced unless chunked;
    // the stand-in streams it, so even a gigabyte costs it no memory.
    bool flood(const QString &path, qint64 bytes, bool chunked = false, int count = 1);

    // Older form: the next count requests to path ("*": any) answer status, after stallMs
    // (status 0 with a stall: the route's own answer).
    bool fault(const QString &path, int status, int count = 1, int stallMs = 0);

    // Scenario switches, each until changed or reset().
    bool setRecordIdAsNumber(bool on);          // addImageCaption's "id" as a JSON number
    bool setListCount(int count);               // getImageCaption's "count"; -1: the true one
    bool setPoems(const QStringList &lines);    // the vision answer's "poems", possibly none
    bool setPoemsMissing();                     // a vision answer whose "data" has no "poems"
    bool setOwnPoems();                         // back to lines made from the picture
    bool setSingleUseAiKeys(bool on);           // a second use of an ai_token key answers 401
    bool setAvatarUrl(const QString &url);      // user_info's "headImg"; empty: the stand-in's own
    bool setVisionClockOffset(int seconds);     // shifts the clock the vision check compares X-Date with

    // Update scenarios: versions (offered beside the updates folder's, in place of one of
    // the same id) and their file objects in the order added.
    enum class Listener
    {
        Https,            // the services' own address
        PlainHttp,        // http://127.0.0.1:plainPort()
        WrongCertificate, // https://127.0.0.1:wrongCertificatePort(), needs Options::wrongCert
    };
    struct UpdateFile
    {
        QString installPath = QString();
        QByteArray bytes = QByteArray();
        QString closeProcess = QString();
        QString startProcess = QString();
        QString openCommand = QString();
        Listener listener = Listener::Https;
        bool urlGiven = false; // send downloadUrl as given instead
        QString downloadUrl = QString();
    };
    bool addVersion(int id, const QString &version, const QString &notes);
    // The file's downloadUrl; empty when the version was not added or the listener does not run.
    QString addUpdateFile(int versionId, const UpdateFile &file);

    bool scan(const QString &scene = QString(), int uid = 1001, const QString &username = QString());
    void reset();
    QJsonArray log() const;
    // Log entries for one path, oldest first. The log keeps the last few hundred requests;
    // bodies over 64 KiB are kept as "bodySize" and "bodySha256" only; a request that met
    // a scripted answer has "scripted": "answer", "stall", "drop" or "cut".
    QJsonArray log(const QString &path) const;

    static QString programPath();

private:
    QByteArray control(const char *method, const QString &pathAndQuery, long *status = nullptr,
                       const QByteArray &body = QByteArray()) const;
    bool controlOk(const QString &pathAndQuery, const QByteArray &body = QByteArray()) const;
    bool script(const QString &path, const char *kind, const QString &extra, const QByteArray &body, int count);

    QProcess m_process;
    int m_port = 0;
    int m_controlPort = 0;
    int m_plainPort = 0;
    int m_wrongPort = 0;
    QString m_error;
};
