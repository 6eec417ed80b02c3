#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>

// Runs varotesk-services on free loopback ports for a test, waits until it listens, and
// drives its control port (made-up failures, QR scans, the request log).
class ServicesProcess
{
public:
    struct Options
    {
        QString cert;
        QString key;
        QString dataFolder;
        QString updatesFolder;  // optional
        QString visionKeysFile; // optional
    };

    ~ServicesProcess();

    bool start(const Options &options);
    void stop();
    QString error() const { return m_error; }

    int port() const { return m_port; }
    QString base() const; // https://127.0.0.1:port
    std::string url(const QString &path) const { return (base() + path).toStdString(); }

    // The next count requests to path ("*": any) answer status, after stallMs.
    bool fault(const QString &path, int status, int count = 1, int stallMs = 0);
    bool scan(const QString &scene = QString(), int uid = 1001, const QString &username = QString());
    void reset();
    QJsonArray log() const;
    // Log entries for one path, oldest first.
    QJsonArray log(const QString &path) const;

    static QString programPath();

private:
    QByteArray control(const char *method, const QString &pathAndQuery, long *status = nullptr) const;

    QProcess m_process;
    int m_port = 0;
    int m_controlPort = 0;
    QString m_error;
};
