#pragma once
#include <QByteArray>
#include <QString>

// What the update service's appVersion answer tells the update check.
struct VersionAnswer
{
    enum Kind {
        Unusable,  // no answer, not JSON, an error code, or a "data" that names no version
        NoVersion, // a successful answer with an empty "data" object
        Version,   // a successful answer naming the current version's id
    };
    Kind kind = Unusable;
    int id = 0;
    QString problem; // why it is unusable, for the debug line
};

// Only an answer whose "code" is the number 200 counts; its "data" must be an object,
// either empty or holding an integer "id".
VersionAnswer readVersionAnswer(const QByteArray &answer);
