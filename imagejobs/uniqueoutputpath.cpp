#include "uniqueoutputpath.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
bool pathTaken(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}
}

QString makeUniqueOutputPath(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd_hh-mm-ss"));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stamped = dot < 0 ? path + stamp : path.left(dot) + stamp + path.mid(dot);
    if (!pathTaken(stamped))
        return stamped;

    const int slash = stamped.lastIndexOf(QLatin1Char('/'));
    const QString folder = stamped.left(slash + 1);
    const QString fileName = stamped.mid(slash + 1);
    const int nameDot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = nameDot < 0 ? fileName : fileName.left(nameDot);
    const QString suffix = nameDot < 0 ? QString() : fileName.mid(nameDot);
    for (;;) {
        const int number = QRandomGenerator::global()->bounded(1000, 10000);
        const QString candidate = folder + base + QLatin1Char('_') + QString::number(number) + suffix;
        if (!pathTaken(candidate))
            return candidate;
    }
}

QString nameWithoutSuffix(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString nameOfPath(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString suffixOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}
