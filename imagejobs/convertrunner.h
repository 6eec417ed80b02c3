#pragma once
#include <QString>
#include <QStringList>

// One synchronous run of ImageMagick's converter on the calling thread.
// Answers "yes" on a normal exit with code 0; the process's error string when it
// does not start or does not finish within its waits (it is then killed); otherwise
// its standard error output.
namespace ConvertRunner {

constexpr int kDefaultStartWaitMs = 30000;
constexpr int kDefaultFinishWaitMs = 30000;
constexpr int kNoStartWait = -1; // wait only for the finish

QString run(const QStringList &arguments,
            int startWaitMs = kDefaultStartWaitMs,
            int finishWaitMs = kDefaultFinishWaitMs);

// How a run went, for callers that act differently on a run that never started or
// never finished than on one that failed.
struct Outcome
{
    bool started = false;   // the start wait did not run out (always true without one)
    bool finished = false;  // it ended within the finish wait (crashed or not)
    bool succeeded = false; // normal exit with code 0
    int exitCode = 0;       // the process's exit code once it finished
    QString text;           // what run() answers
};

Outcome runForOutcome(const QStringList &arguments,
                      int startWaitMs = kDefaultStartWaitMs,
                      int finishWaitMs = kDefaultFinishWaitMs);

inline bool isSuccess(const QString &result) { return result == QLatin1String("yes"); }

// Tests shorten every wait to at most this many milliseconds; 0 restores the real waits.
void setWaitCapForTesting(int maxWaitMs);

} // namespace ConvertRunner
