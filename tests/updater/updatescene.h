#pragma once
#include "servicesprocess.h"
#include "smalltmpfs.h"
#include "testcerts.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// An installed program folder at version 1 (Varotesk, the executable bin/tool and
// readme.txt, registry.ini at 1 / "1.0.0") and a stand-in offering version 2: bin/tool
// replaced (and started with arguments), data/sub/nested.txt added, readme.txt replaced by
// 1 MiB. The program folder stand-in points at it; the update service client at the stand-in.
class UpdateScene
{
public:
    ~UpdateScene();
    bool setUp();
    QString error() const { return m_error; }

    // Hashes of every file below the program folder except temp/ and registry.ini (with its lock).
    QMap<QString, QByteArray> folderHashes() const;
    QMap<QString, QByteArray> v1Hashes() const { return m_v1; }
    QMap<QString, QByteArray> v2Hashes() const { return m_v2; }
    // "VersionID/DisplayVersion" of registry.ini.
    QString registryVersion() const;
    void setRegistry(const QString &key, const QVariant &value) const;

    // Puts the program folder back to version 1 as set up: version 2's files, temp/ and
    // data/ go, version 1's files and registry values return; other files stay.
    bool restoreVersionOne();

    // A new version folder of the stand-in: files maps install paths (no leading "/")
    // to bytes; extras are the "files" objects of version.json.
    bool addVersion(int id, const QString &version, const QMap<QString, QByteArray> &files,
                    const QJsonArray &extras = QJsonArray()) const;

    // Moves the installed version 1 (and registry.ini) to folder, which becomes the
    // program folder; for a program folder on a small file system.
    bool relocateProgramFolder(const QString &folder);

    // Moves the program folder onto a fresh tmpfs (unmounted with the scene), by default
    // 512 KiB: too small for version 2. False with the reason when it cannot be mounted
    // (not root).
    bool moveToSmallFileSystem(QString *why, const char *options = "size=512k");

    // Version 2 as a stand-in scenario (in place of the folder's): bin/tool started with
    // arguments, data/sub/nested.txt, and readme.txt as tweak leaves it; everyFile, when
    // given, changes all three first. Returns the download address of readme.txt.
    QString offerScenarioVersionTwo(const std::function<void(ServicesProcess::UpdateFile &)> &tweak = {},
                                    const std::function<void(ServicesProcess::UpdateFile &)> &everyFile = {});

    // Starts the program at path (the compiled fake, copied there when missing) with
    // "linger", returning once its start line is in the log; ended with the scene.
    QProcess *startLingering(const QString &path);
    // Lines the fakes wrote to their log.
    QStringList startLog() const;

    static QString fakeProgramPath();
    static QByteArray readAll(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &bytes, int mode = 0644);
    static int fileMode(const QString &path);

    QString programDir;
    QString updatesDir;
    QString logPath;
    QByteArray fakeBinary;
    TestCerts certs;
    ServicesProcess services;

private:
    struct InstalledFile
    {
        QString name;
        QByteArray bytes;
        int mode;
    };
    QList<InstalledFile> m_v1Files;
    QTemporaryDir m_root;
    QMap<QString, QByteArray> m_v1;
    QMap<QString, QByteArray> m_v2;
    QMap<QString, QByteArray> m_v2Bytes;
    std::unique_ptr<SmallTmpfs> m_smallDisk;
    std::vector<std::unique_ptr<QProcess>> m_lingering;
    QString m_error;
};
