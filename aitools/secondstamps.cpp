/*
 * Hands out time-stamped names that stay unique for the whole run. Under one mutex, a claim walks
 * forward from now, asks the caller's check and remembers the name it gives.
 */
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

std::optional<QString> claim(const std::function<QString(const QDateTime &)> &nameAt,
                             const std::function<bool(const QString &)> &taken)
{
    QMutexLocker guard(&lock());
    const QDateTime now = clockSource() ? clockSource()() : QDateTime::currentDateTime();
    for (int ahead = 0; ahead < kMostSecondsAhead; ++ahead) {
        // If 12:00:00 is made or taken, the next round tries 12:00:01, and the last one tries 299
        // seconds on.
        const QString name = nameAt(now.addSecs(ahead));
        if (madeNames().contains(name) || taken(name))
            continue;
        madeNames().insert(name);
        return name;
    }
    return std::nullopt;
}

void setClock(std::function<QDateTime()> clock)
{
    QMutexLocker guard(&lock());
    clockSource() = std::move(clock);
}

} // namespace SecondStamps
