#pragma once
#include <QJsonArray>
#include <QProcess>
#include <QString>

// The stand-in services on the local run's fixed ports, for end-to-end tests of the built
// programs, whose service addresses are fixed when they are built. Such tests hold the
// CTest resource lock local-run-ports.
class LocalRunServices
{
public:
    static constexpr int kPort = 8443;
    static constexpr int kControlPort = 8444;

    ~LocalRunServices() { stop(); }

    // Why the built programs cannot meet the stand-in here (certificates missing, addresses
    // not local, ports taken); empty when they can.
    static QString unavailableReason();
    // A file of the source tree, such as the local certificates.
    static QString sourceFile(const QString &relative);

    bool start(const QString &dataFolder, const QString &updatesFolder);
    void stop();
    // Every request the stand-in answered, oldest first.
    QJsonArray log() const;
    QStringList requestedPaths() const;

private:
    QProcess m_process;
};
