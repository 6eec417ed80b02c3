#pragma once
#include <QString>
#include <QStringList>

// One synchronous run of ImageMagick's converter on the calling thread, in English
// (see converterenvironment.h) and, when a working directory is given, started there.
// Answers "yes" on a normal exit with code 0; the process's error string when it
// does not finish within its waits (it is then killed); a text naming the converter
// when it cannot be started at all; otherwise its standard error output.
namespace ConvertRunner {

constexpr int kDefaultStartWaitMs = 30000;
constexpr int kDefaultFinishWaitMs = 30000;
constexpr int kNoStartWait = -1; // wait only for the finish

QString run(const QStringList &arguments,
            int startWaitMs = kDefaultStartWaitMs,
            int finishWaitMs = kDefaultFinishWaitMs,
            const QString &workingDirectory = QString());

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
                      int finishWaitMs = kDefaultFinishWaitMs,
                      const QString &workingDirectory = QString());

// "cannot start /usr/bin/convert: ...": the answer of a converter that cannot be
// started. It never holds the system's "No such file or directory", which the result
// window keeps for a missing source.
QString startFailureText(const QString &converter);

inline bool isSuccess(const QString &result) { return result == QLatin1String("yes"); }

// Tests shorten every wait to at most this many milliseconds; 0 restores the real waits.
void setWaitCapForTesting(int maxWaitMs);

} // namespace ConvertRunner
