#include "uniqueoutputpath.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
bool pathTaken(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Index of the dot that starts the suffix of the file name, or -1. A dot in a
// folder name is no suffix: a name without one keeps its folder intact.
int suffixDot(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

QString insertBeforeSuffix(const QString &path, const QString &text)
{
    const int dot = suffixDot(path);
    return dot < 0 ? path + text : path.left(dot) + text + path.mid(dot);
}
}

QString makeUniqueOutputPath(const QString &path)
{
    const QString stamped = insertBeforeSuffix(
        path, QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd_hh-mm-ss")));
    if (!pathTaken(stamped))
        return stamped;
    for (;;) {
        const int number = QRandomGenerator::global()->bounded(1000, 10000);
        const QString candidate = insertBeforeSuffix(stamped, QLatin1Char('_') + QString::number(number));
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
