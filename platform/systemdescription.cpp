/*
 * Reads the system's name, version and processor model from text files, line by line, and takes
 * the architecture from Qt. The two file paths can be replaced at run time; a mutex guards the
 * setters' writes and the reads in pathOr, which hands out its own copy. A value that cannot be
 * found is an empty text.
 */
#include "systemdescription.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>
#include <QTextStream>

namespace {
QMutex g_mutex;
QString g_osReleasePath;
QString g_cpuInfoPath;

QString pathOr(const QString &override, const char *fallback)
{
    QMutexLocker lock(&g_mutex);
    return override.isEmpty() ? QString::fromLatin1(fallback) : override;
}

QString osReleaseValue(const QString &key)
{
    QString path = pathOr(g_osReleasePath, "/etc/os-release");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // os-release(5): /usr/lib/os-release is the fallback when /etc has none.
        if (path != QLatin1String("/etc/os-release"))
            return QString();
        file.setFileName(QStringLiteral("/usr/lib/os-release"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
    }
    QTextStream in(&file);
    // Without this the stream would decode by the locale, which need not be UTF-8.
    in.setCodec("UTF-8");
    // The equals sign belongs to the prefix, so a longer key that merely begins with the same
    // letters does not match; "PRETTY_NAME=" does not start with "NAME=" either.
    const QString prefix = key + QLatin1Char('=');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        // Quotes go only as a matching pair: "12" in double quotes has four characters, and the
        // middle two remain. The size check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}
} // namespace

namespace Platform {

QString osProductName()
{
    return osReleaseValue(QStringLiteral("NAME"));
}

QString osDisplayVersion()
{
    return osReleaseValue(QStringLiteral("VERSION_ID"));
}

QString cpuArchitecture()
{
    return QSysInfo::currentCpuArchitecture();
}

bool is64BitArchitecture()
{
    // Qt names every 64-bit architecture with a trailing "64" (x86_64, arm64, ia64, riscv64, ...).
    return cpuArchitecture().endsWith(QLatin1String("64"));
}

QString processorName()
{
    QFile file(pathOr(g_cpuInfoPath, "/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int colon = line.indexOf(QLatin1Char(':'));
        // The key is padded before the colon, hence the trim. Only the first colon divides the
        // line, so later ones stay in the model name.
        if (colon > 0 && line.left(colon).trimmed() == QLatin1String("model name"))
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

void setOsReleasePath(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_osReleasePath = path;
}

void setCpuInfoPath(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_cpuInfoPath = path;
}

} // namespace Platform
