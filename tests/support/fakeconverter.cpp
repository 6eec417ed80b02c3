#include "fakeconverter.h"

#include "converterpath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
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
    failMode(stderrText, exitCode);
    qputenv("VAROTESK_FAKE_MODE", ("failon:" + trigger).toUtf8());
}

void FakeConverter::hangMode()
{
    qputenv("VAROTESK_FAKE_MODE", "hang");
}

void FakeConverter::delayRuns(int milliseconds)
{
    qputenv("VAROTESK_FAKE_DELAY_MS", QByteArray::number(milliseconds));
}

QList<QStringList> FakeConverter::runs() const
{
    QList<QStringList> result;
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList arguments;
        for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
            arguments << value.toString();
        result << arguments;
    }
    return result;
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
