#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <mutex>
#include <vector>

// Versions a test sets up through the control port, offered beside (and before) those of
// the updates folder. Their files are kept in memory and served at /scenario/<id>/<n>,
// from the listener each file names.
class UpdateScenario
{
public:
    enum class Listener
    {
        Https,            // the services' own, trusted listener
        PlainHttp,        // a plain-http listener
        WrongCertificate, // an https listener whose certificate no client trusts
    };

    struct File
    {
        QString installPath;
        QString closeProcess;
        QString startProcess;
        QString openCommand;
        QByteArray bytes;
        Listener listener = Listener::Https;
        bool urlGiven = false; // downloadUrl sent as given, whatever it is
        QString downloadUrl;
    };

    struct Bases
    {
        QString https;
        QString plainHttp;
        QString wrongCertificate; // empty when there is no such listener
    };

    void addVersion(int id, const QString &version, const QString &notes);
    // The file's downloadUrl, or an empty text when the version is unknown or the
    // listener does not run.
    QString addFile(int versionId, File file, const Bases &bases);
    bool fileBytes(int versionId, int index, QByteArray *bytes) const;
    void clear();

    // Version objects ("id", "version", "versionDesc") by ascending id.
    std::map<int, QJsonObject> versions() const;
    bool hasVersion(int id) const;
    QJsonArray fileObjects(int versionId) const;

private:
    struct Version
    {
        QString version;
        QString notes;
        std::vector<File> files;
    };
    mutable std::mutex m_mutex;
    std::map<int, Version> m_versions;
};
