#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Points the converter path at the fake converter for the life of this object and
// reads back what it was run with.
class FakeConverter
{
public:
    FakeConverter();
    ~FakeConverter();

    void copyMode();
    void failMode(const QString &stderrText, int exitCode = 1);
    // Fail only for runs that have an argument equal to trigger; copy otherwise.
    void failOn(const QString &trigger, const QString &stderrText, int exitCode = 1);
    void hangMode();
    // Every later run waits this long before acting.
    void delayRuns(int milliseconds);

    // Every run so far, one argument list each, oldest first.
    QList<QStringList> runs() const;
    void clearRuns();

    static QString programPath();

private:
    QTemporaryDir m_dir;
    QString m_logPath;
};

// Points the converter path at ImageMagick's real converter for the life of this object.
class RealConverter
{
public:
    RealConverter();
    ~RealConverter();
    static bool available();
};
