#include "secondstamps.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

QSet<QString> &madeNames()
{
    static QSet<QString> names;
    return names;
}

std::function<QDateTime()> &clockSource()
{
    static std::function<QDateTime()> now;
    return now;
}

} // namespace

namespace SecondStamps {

QString claim(const std::function<QString(const QDateTime &)> &nameAt,
              const std::function<bool(const QString &)> &taken)
{
    QMutexLocker guard(&lock());
    QDateTime time = clockSource() ? clockSource()() : QDateTime::currentDateTime();
    QString name = nameAt(time);
    // Ends: only finitely many names are made or on disk.
    while (madeNames().contains(name) || taken(name)) {
        time = time.addSecs(1);
        name = nameAt(time);
    }
    madeNames().insert(name);
    return name;
}

void setClock(std::function<QDateTime()> clock)
{
    QMutexLocker guard(&lock());
    clockSource() = std::move(clock);
}

} // namespace SecondStamps
