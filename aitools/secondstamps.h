#pragma once
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Names that carry their time to the second: the text-to-image tile, its clean copy and
// history key, the picture-with-words record's name and its cached picture. Two made in
// one second would be one name, and the second would replace the first's files or
// entry; so each is the first free one from now on, a second at a time.
namespace SecondStamps {

// How far from now a name may move. Honest use never comes near it; a history or a
// folder that fills every second within it gets no name instead of an endless search.
constexpr int kMostSecondsAhead = 300;

// nameAt(t) for the first t from now on, one second at a time and fewer than
// kMostSecondsAhead seconds on, that this run has not made before and for which
// taken(name) is false; from then on it counts as made. Nothing when every one of them
// is taken. taken runs under a lock that every thread's claim waits for: it answers from
// what the caller read before (a folder's listing, the history's keys), never from the
// disk. Safe from any thread.
std::optional<QString> claim(const std::function<QString(const QDateTime &)> &nameAt,
                             const std::function<bool(const QString &)> &taken);

// Where "now" comes from; a null clock is the system's. Tests hold it still.
void setClock(std::function<QDateTime()> clock);

} // namespace SecondStamps
