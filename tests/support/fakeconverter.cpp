/*
 * Steers a fake converter program through environment variables of this process, which the child
 * processes it starts inherit, and reads back the JSON lines that program appends to a log in a
 * temporary folder. The constructor sets up the log, copy mode and the converter path; the mode
 * setters only change variables, so they act on runs started afterwards. The variables and the
 * path belong to the whole process, so two such objects alive at once would overwrite each other's
 * settings. The public readers are views of readLog(), which parses the log afresh on each call.
 */
#include "fakeconverter.h"

#include "converterpath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariant>

FakeConverter::FakeConverter()
{
    m_logPath = m_dir.filePath(QStringLiteral("runs.log"));
    qputenv("VAROTESK_FAKE_LOG", m_logPath.toLocal8Bit());
    copyMode();
    Platform::setConverterPath(programPath());
}

FakeConverter::~FakeConverter()
{
    // Left set, these would carry this object's mode and log path over into whatever runs next in
    // the same process.
    Platform::setConverterPath(QString());
    qunsetenv("VAROTESK_FAKE_LOG");
    qunsetenv("VAROTESK_FAKE_MODE");
    qunsetenv("VAROTESK_FAKE_STDERR");
    qunsetenv("VAROTESK_FAKE_EXIT");
    qunsetenv("VAROTESK_FAKE_DELAY_MS");
}

QString FakeConverter::programPath()
{
    return qEnvironmentVariable("VAROTESK_FAKE_CONVERT");
}

void FakeConverter::copyMode()
{
    qputenv("VAROTESK_FAKE_MODE", "copy");
}

void FakeConverter::failMode(const QString &stderrText, int exitCode)
{
    qputenv("VAROTESK_FAKE_MODE", "fail");
    qputenv("VAROTESK_FAKE_STDERR", stderrText.toUtf8());
    qputenv("VAROTESK_FAKE_EXIT", QByteArray::number(exitCode));
}

void FakeConverter::failOn(const QString &trigger, const QString &stderrText, int exitCode)
{
    // Sets the text and exit code that "failon:" runs use too. It has to come first, since it also
    // sets the mode to plain "fail", which the next line replaces.
    failMode(stderrText, exitCode);
    qputenv("VAROTESK_FAKE_MODE", ("failon:" + trigger).toUtf8());
}

void FakeConverter::hangMode()
{
    qputenv("VAROTESK_FAKE_MODE", "hang");
}

void FakeConverter::copyThenHangOn(const QString &trigger)
{
    qputenv("VAROTESK_FAKE_MODE", ("copythenhangon:" + trigger).toUtf8());
}

void FakeConverter::delayRuns(int milliseconds)
{
    qputenv("VAROTESK_FAKE_DELAY_MS", QByteArray::number(milliseconds));
}

// An empty key returns the folder, LC_ALL and LANGUAGE of each run, in that order, instead of an
// argument list. A log that cannot be opened, as before the first run or after clearRuns(), gives
// an empty list.
QList<QStringList> FakeConverter::readLog(const QString &key) const
{
    QList<QStringList> result;
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Each record ends in a newline, so the split leaves an empty piece at the end that would
        // otherwise count as a run.
        if (line.isEmpty())
            continue;
        const QJsonObject run = QJsonDocument::fromJson(line).object();
        QStringList values;
        if (key.isEmpty()) {
            values << run.value(QStringLiteral("cwd")).toString() << run.value(QStringLiteral("lcAll")).toString()
                   << run.value(QStringLiteral("language")).toString();
        } else {
            for (const QJsonValue &value : run.value(key).toArray())
                values << value.toString();
        }
        result << values;
    }
    return result;
}

QList<QStringList> FakeConverter::runs() const
{
    return readLog(QStringLiteral("args"));
}

QList<QStringList> FakeConverter::resolvedRuns() const
{
    return readLog(QStringLiteral("resolved"));
}

QList<QStringList> FakeConverter::normalizedRuns() const
{
    // "/tmp/a/.varotesk-0123456789.png" becomes "/tmp/a/<staged>.png", so tests can compare runs
    // whose temporary names differ.
    static const QRegularExpression stagedName(QStringLiteral("^(.*)/\\.varotesk-[a-z0-9]{10}(\\.[A-Za-z0-9]+)?$"));
    QList<QStringList> result = resolvedRuns();
    for (QStringList &run : result) {
        for (QString &argument : run) {
            const QRegularExpressionMatch match = stagedName.match(argument);
            if (match.hasMatch())
                argument = match.captured(1) + QStringLiteral("/<staged>") + match.captured(2);
        }
    }
    return result;
}

bool FakeConverter::handedOnlyPlainNames(QString *offending) const
{
    // "link/in.png[0]" passes; "/tmp/in.png" fails on its leading slash and "-in.png" on its dash,
    // which would read as an option.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]*(/[A-Za-z0-9._][A-Za-z0-9._-]*)?(\\[0\\])?$"));
    const QList<QStringList> given = runs();
    const QList<QStringList> reached = resolvedRuns();
    for (int r = 0; r < given.size() && r < reached.size(); ++r) {
        for (int i = 0; i < given[r].size() && i < reached[r].size(); ++i) {
            // An argument that resolving changed must name a file. The last one is the output and
            // is checked even when it resolved to itself.
            const bool namesFile = given[r][i] != reached[r][i] || i == given[r].size() - 1;
            if (namesFile && !plain.match(given[r][i]).hasMatch()) {
                if (offending)
                    *offending = given[r][i];
                return false;
            }
        }
    }
    return true;
}

QString FakeConverter::staged(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    // Links are followed here because the resolved log follows them too; otherwise the two forms
    // would not compare equal.
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) // a work folder that is gone by now
        folder = info.absolutePath();
    const QString suffix = info.suffix();
    return folder + QStringLiteral("/<staged>") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QList<QStringList> FakeConverter::runPlaces() const
{
    return readLog(QString());
}

void FakeConverter::clearRuns()
{
    QFile::remove(m_logPath);
}

RealConverter::RealConverter()
{
    Platform::setConverterPath(QStringLiteral("/usr/bin/convert"));
}

RealConverter::~RealConverter()
{
    Platform::setConverterPath(QString());
}

bool RealConverter::available()
{
    return QFileInfo(QStringLiteral("/usr/bin/convert")).isExecutable();
}
