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
    // Runs with an argument equal to trigger write their output, then never end.
    void copyThenHangOn(const QString &trigger);
    // Every later run waits this long before acting.
    void delayRuns(int milliseconds);

    // Every run so far, one argument list each, oldest first.
    QList<QStringList> runs() const;
    // The same lists with every file argument as the absolute path it reached (links
    // followed; a "[0]" frame selector kept), so tests can tell which files a run read
    // and wrote although it was only handed plain names.
    QList<QStringList> resolvedRuns() const;
    // resolvedRuns() with every staged output (a ".varotesk-" temporary file that the
    // step later renames) written as its folder + "/<staged>" + its suffix with the dot.
    QList<QStringList> normalizedRuns() const;
    // True when every file argument of every run was a plain relative name this program
    // chose (letters, digits, ".", "_", "-", at most one folder link, an optional "[0]").
    bool handedOnlyPlainNames(QString *offending = nullptr) const;
    // The staged form of a final output path, as normalizedRuns() writes it.
    static QString staged(const QString &finalPath);
    // Folder each run started in, and its LC_ALL and LANGUAGE ("(unset)" when unset).
    QList<QStringList> runPlaces() const;
    void clearRuns();

    static QString programPath();

private:
    QList<QStringList> readLog(const QString &key) const;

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
