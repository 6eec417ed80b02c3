/*
 * Turns the raw bytes of an answer into a VersionAnswer, checking from the outside in: the bytes,
 * the document, the code, the data and last the id. The first check that fails ends the reading
 * with an Unusable result and a short problem text.
 */
#include "versionanswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// kind keeps its default, Unusable.
VersionAnswer unusable(const QString &problem)
{
    VersionAnswer result;
    result.problem = problem;
    return result;
}

// JSON has only doubles: an id counts when it is a whole number an int can hold.
bool readInteger(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 7.0 passes, 7.5 fails the floor test and 3000000000 the upper bound. The range comes before
    // the cast, because casting a double that int cannot hold is undefined.
    if (std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(number);
    return true;
}

} // namespace

VersionAnswer readVersionAnswer(const QByteArray &answer)
{
    if (answer.isEmpty())
        return unusable(QStringLiteral("no answer"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unusable(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    int code = 0;
    // A missing code is no double, so it is refused just as the string "200" is.
    if (!readInteger(object.value(QStringLiteral("code")), &code) || code != 200)
        return unusable(QStringLiteral("code is not 200"));
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isObject())
        return unusable(QStringLiteral("data is no object"));
    const QJsonObject version = data.toObject();
    // Only {} means that there is no version; an object with other members but no id is unusable.
    if (version.isEmpty()) {
        VersionAnswer result;
        result.kind = VersionAnswer::NoVersion;
        return result;
    }
    VersionAnswer result;
    if (!readInteger(version.value(QStringLiteral("id")), &result.id))
        return unusable(QStringLiteral("id is no integer"));
    result.kind = VersionAnswer::Version;
    return result;
}
