#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

// Names that carry their time to the second: the text-to-image tile, its clean copy and
// history key, the picture-with-words record's name and its cached picture. Two made in
// one second would be one name, and the second would replace the first's files or
// entry; so each is the first free one from now on, a second at a time.
namespace SecondStamps {

// nameAt(t) for the first t from now on, one second at a time, that this run has not
// made before and for which taken(name) is false; from then on it counts as made. Safe
// from any thread.
QString claim(const std::function<QString(const QDateTime &)> &nameAt,
              const std::function<bool(const QString &)> &taken);

// Where "now" comes from; a null clock is the system's. Tests hold it still.
void setClock(std::function<QDateTime()> clock);

} // namespace SecondStamps
