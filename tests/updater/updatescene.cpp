/*
 * Builds a throwaway installation of version 1 and an offer of version 2 below one temporary
 * folder, then lets tests reset, move and measure it. setUp has to come first: it makes the
 * certificates, writes the program folder, works out the expected hashes of both versions, writes
 * the offered versions, starts the service and points the clients in this process at it.
 * programDir and the folder known to Platform have to name the same place, so
 * relocateProgramFolder changes them together. Tests compare folderHashes and registryVersion with
 * the expected state after an update or an undo.
 */
#include "updatescene.h"

#include "extratrust.h"
#include "filebytes.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "updateservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so hashes and file contents can be compared
    // between runs.
    QRandomGenerator random(7);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}
} // namespace

UpdateScene::~UpdateScene()
{
    // The lingering programs end before the small file system is released at the bottom: a program
    // running from it would keep it busy and hinder the unmount.
    for (auto &process : m_lingering) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    services.stop();
    Platform::setProgramFolder(QString());
    m_smallDisk.reset();
}

bool UpdateScene::moveToSmallFileSystem(QString *why, const char *options)
{
    const QString folder = m_root.filePath(QStringLiteral("small"));
    // Held as a member, because the mount has to outlast this call and stay for as long as the
    // scene uses the folder.
    m_smallDisk = std::make_unique<SmallTmpfs>(folder, options);
    if (!m_smallDisk->mounted()) {
        *why = QString::fromLatin1(SmallTmpfs::skipReason());
        return false;
    }
    if (!relocateProgramFolder(folder)) {
        *why = QStringLiteral("cannot copy the program folder onto the tmpfs");
        return false;
    }
    return true;
}

QString UpdateScene::fakeProgramPath()
{
    return qEnvironmentVariable("VAROTESK_FAKE_PROGRAM");
}

QByteArray UpdateScene::readAll(const QString &path)
{
    return readFile(path);
}

bool UpdateScene::writeFile(const QString &path, const QByteArray &bytes, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The chmod follows the write because the umask can narrow the mode of a new file and
    // rewriting an existing file can leave its old mode. The leading :: picks the free function;
    // without it the name would find this member again.
    return ::writeFile(path, bytes) && chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

int UpdateScene::fileMode(const QString &path)
{
    struct stat info;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100755 becomes 0755. A file that cannot be examined gives -1, which is no valid mode.
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool UpdateScene::setUp()
{
    if (!m_root.isValid() || !certs.generate()) {
        m_error = QStringLiteral("no temporary folder or certificates: ") + certs.error();
        return false;
    }
    fakeBinary = readAll(fakeProgramPath());
    if (fakeBinary.isEmpty()) {
        m_error = QStringLiteral("the fake program is not built: ") + fakeProgramPath();
        return false;
    }
    programDir = m_root.filePath(QStringLiteral("program"));
    updatesDir = m_root.filePath(QStringLiteral("updates"));
    logPath = m_root.filePath(QStringLiteral("started.log"));
    // Set in this process's environment, so that programs started from here on inherit it and
    // write to the log that startLog reads.
    qputenv("VAROTESK_FAKE_LOG", QFile::encodeName(logPath));
    QDir().mkpath(programDir);
    Platform::setProgramFolder(programDir);

    // Version 1, installed. A binary with bytes appended still runs.
    const QByteArray toolV1 = fakeBinary + "\nversion 1\n";
    // Only the appended text tells the two tools apart; it gives them different hashes, so
    // folderHashes shows which one is installed.
    const QByteArray toolV2 = fakeBinary + "\nversion 2\n";
    const QByteArray readmeV1 = "version 1 readme\n";
    const QByteArray readmeV2 = randomBytes(1024 * 1024);
    const QByteArray nestedV2 = "nested file of version 2\n";
    // 0640 differs from the 0644 that writeFile gives by default, so a replaced readme.txt that
    // kept its mode can be told from one created anew.
    m_v1Files = {{QStringLiteral("Varotesk"), fakeBinary, 0755},
                 {QStringLiteral("bin/tool"), toolV1, 0755},
                 {QStringLiteral("readme.txt"), readmeV1, 0640}};
    // m_v2 is still empty at this first call, so no version 2 names are removed; the call serves
    // to write version 1 and its registry values.
    if (!restoreVersionOne()) {
        m_error = QStringLiteral("cannot write the program folder");
        return false;
    }
    // Version 1 is hashed as it lies on disk, whereas the hashes of version 2 are computed from
    // its bytes, since it is not installed yet.
    m_v1 = folderHashes();

    // Version 2, offered; its files lie with the default mode, the replaced ones keep theirs.
    const QJsonArray extras{QJsonObject{{"installPath", "/bin/tool"},
                                        {"startProcess", "/bin/tool"},
                                        {"openCommand", "started --name \"two words\""}}};
    // Version 1 gets only a version.json without files, while version 2 also carries the three
    // files and the start entry for the tool.
    if (!addVersion(1, QStringLiteral("1.0.0"), {})
        || !addVersion(2, QStringLiteral("2.0.0"),
                       {{"bin/tool", toolV2}, {"data/sub/nested.txt", nestedV2}, {"readme.txt", readmeV2}}, extras)) {
        m_error = QStringLiteral("cannot write the versions");
        return false;
    }
    m_v2Bytes = {{QStringLiteral("bin/tool"), toolV2},
                 {QStringLiteral("data/sub/nested.txt"), nestedV2},
                 {QStringLiteral("readme.txt"), readmeV2}};
    // Version 2 is version 1 with its own files laid over it: Varotesk keeps its hash, bin/tool
    // and readme.txt get new ones and the nested file is added, which makes four entries.
    m_v2 = m_v1;
    for (auto it = m_v2Bytes.cbegin(); it != m_v2Bytes.cend(); ++it)
        m_v2[it.key()] = hashOf(it.value());

    const TestCerts::Pair server = certs.server();
    ServicesProcess::Options options{server.cert, server.key, m_root.filePath(QStringLiteral("data")), updatesDir, QString()};
    options.wrongCert = certs.otherCaServer().cert;
    options.wrongKey = certs.otherCaServer().key;
    if (!services.start(options)) {
        m_error = services.error();
        return false;
    }
    // These lines set up the clients inside the test process; UpdaterRun hands the same CA file
    // and address to the updater through its environment.
    Online::setExtraCaFile(certs.caFile().toStdString());
    UpdateService::instance().userServiceBase = services.base();
    UpdateService::instance().renewServiceBase = services.base();
    return true;
}

bool UpdateScene::restoreVersionOne()
{
    // m_v2 also holds the names of version 1, so after setUp this removes those files too. Each is
    // then created anew, and a program still running from the old file does not block the write.
    for (const QString &name : m_v2.keys())
        QFile::remove(programDir + QLatin1Char('/') + name);
    // removeRecursively answers true for a folder that does not exist, so a program folder without
    // temp/ or data/ is no failure.
    if (!QDir(programDir + QStringLiteral("/temp")).removeRecursively() || !QDir(programDir + QStringLiteral("/data")).removeRecursively())
        return false;
    for (const InstalledFile &file : m_v1Files) {
        if (!writeFile(programDir + QLatin1Char('/') + file.name, file.bytes, file.mode))
            return false;
    }
    // Removing the whole file, instead of just setting two keys, also gets rid of other entries in
    // it.
    QFile::remove(programDir + QStringLiteral("/registry.ini"));
    setRegistry(QStringLiteral("VersionID"), 1);
    setRegistry(QStringLiteral("DisplayVersion"), QStringLiteral("1.0.0"));
    return true;
}

bool UpdateScene::addVersion(int id, const QString &version, const QMap<QString, QByteArray> &files,
                             const QJsonArray &extras) const
{
    // The id names the folder and the install path continues below files/: version 2 has
    // 2/version.json and 2/files/bin/tool.
    const QString folder = updatesDir + QLatin1Char('/') + QString::number(id);
    QDir().mkpath(folder);
    QJsonObject description{{"version", version}, {"versionDesc", QStringLiteral("1. 修复若干问题\n2. 更快的转换")}};
    if (!extras.isEmpty())
        description.insert(QStringLiteral("files"), extras);
    if (!writeFile(folder + "/version.json", QJsonDocument(description).toJson()))
        return false;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeFile(folder + "/files/" + it.key(), it.value()))
            return false;
    }
    return true;
}

bool UpdateScene::relocateProgramFolder(const QString &folder)
{
    // The files are chosen by the names of version 1 but read from the current folder, so version
    // 1 should be installed when this is called. The old folder keeps its files.
    for (const QString &name : m_v1.keys()) {
        const QString from = programDir + QLatin1Char('/') + name;
        if (!writeFile(folder + QLatin1Char('/') + name, readAll(from), fileMode(from)))
            return false;
    }
    // QFile::copy does not overwrite, so this fails when the target folder already has a
    // registry.ini.
    if (!QFile::copy(programDir + QStringLiteral("/registry.ini"), folder + QStringLiteral("/registry.ini")))
        return false;
    // Switched only after all copies succeeded; after a failure the scene still uses the old
    // folder.
    programDir = folder;
    Platform::setProgramFolder(folder);
    return true;
}

QString UpdateScene::offerScenarioVersionTwo(const std::function<void(ServicesProcess::UpdateFile &)> &tweak,
                                            const std::function<void(ServicesProcess::UpdateFile &)> &everyFile)
{
    if (!services.addVersion(2, QStringLiteral("2.0.0"), QStringLiteral("1. 修复若干问题\n2. 更快的转换")))
        return QString();
    ServicesProcess::UpdateFile tool;
    tool.installPath = QStringLiteral("/bin/tool");
    tool.bytes = m_v2Bytes.value(QStringLiteral("bin/tool"));
    tool.startProcess = QStringLiteral("/bin/tool");
    tool.openCommand = QStringLiteral("started --name \"two words\"");
    ServicesProcess::UpdateFile nested;
    nested.installPath = QStringLiteral("/data/sub/nested.txt");
    nested.bytes = m_v2Bytes.value(QStringLiteral("data/sub/nested.txt"));
    ServicesProcess::UpdateFile readme;
    readme.installPath = QStringLiteral("/readme.txt");
    readme.bytes = m_v2Bytes.value(QStringLiteral("readme.txt"));
    // everyFile runs before tweak, so what tweak sets on readme.txt wins over a change made to all
    // three.
    if (everyFile) {
        for (ServicesProcess::UpdateFile *file : {&tool, &nested, &readme})
            everyFile(*file);
    }
    if (tweak)
        tweak(readme);
    // An empty address means the file was not accepted. readme.txt is added last and its address
    // is the result, so an empty string tells the caller that some part of the offer failed.
    if (services.addUpdateFile(2, tool).isEmpty() || services.addUpdateFile(2, nested).isEmpty())
        return QString();
    return services.addUpdateFile(2, readme);
}

QMap<QString, QByteArray> UpdateScene::folderHashes() const
{
    QMap<QString, QByteArray> hashes;
    const QDir root(programDir);
    // Hidden and system entries are included so that leftovers of an update, such as dot files,
    // show up as a difference. Empty folders do not show, as only files are listed.
    QDirIterator it(programDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        // registry.ini.lock: QSettings' lock while it writes registry.ini; a power cut can keep it.
        if (relative.startsWith(QLatin1String("registry.ini")) || relative.startsWith(QLatin1String("temp/")))
            continue;
        hashes.insert(relative, hashOf(readAll(it.filePath())));
    }
    return hashes;
}

QString UpdateScene::registryVersion() const
{
    // Reads "1/1.0.0" after setUp. A missing value becomes an empty string, so the "/" is there in
    // any case.
    auto registry = Platform::registrySettings();
    return registry->value(QStringLiteral("VersionID")).toString() + QLatin1Char('/')
        + registry->value(QStringLiteral("DisplayVersion")).toString();
}

void UpdateScene::setRegistry(const QString &key, const QVariant &value) const
{
    // A null value removes the key, which lets a test try an installation without it. QSettings
    // can hold changes in memory for a while, so they are synced before another process may read
    // them.
    auto registry = Platform::registrySettings();
    if (value.isNull())
        registry->remove(key);
    else
        registry->setValue(key, value);
    Platform::syncRegistry(*registry);
}

QProcess *UpdateScene::startLingering(const QString &path)
{
    // A program file that runs cannot be written again; an existing one is started as it is.
    if (!QFileInfo::exists(path) && !writeFile(path, fakeBinary, 0755))
        return nullptr;
    // The log keeps the lines of earlier starts, so the number of linger lines is compared, not
    // their presence: with two before the start, the wait below ends at the third.
    const auto lingeringStarts = [this] {
        const QStringList lines = startLog();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) { return line.endsWith(QLatin1String(" [linger]")); });
    };
    const auto startsBefore = lingeringStarts();
    // Stored before it is started, so the destructor ends the process even if a later check here
    // returns nullptr. The caller gets a pointer it does not own; it stays valid when the vector
    // grows.
    m_lingering.push_back(std::make_unique<QProcess>());
    QProcess *process = m_lingering.back().get();
    process->start(path, {QStringLiteral("linger")});
    if (!process->waitForStarted(5000))
        return nullptr;
    // Started means its log line is written: later reads of the log see it.
    QDeadlineTimer deadline(30000);
    while (lingeringStarts() == startsBefore) {
        // A program that ends before it writes its line would otherwise hold the test for the full
        // 30 seconds.
        if (deadline.hasExpired() || process->state() != QProcess::Running)
            return nullptr;
        QThread::msleep(5);
    }
    return process;
}

QStringList UpdateScene::startLog() const
{
    return QString::fromUtf8(readAll(logPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
