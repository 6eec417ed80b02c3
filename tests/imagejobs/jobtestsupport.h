#pragma once
// Shared by the image-job tests: an output root laid out as the main window makes it,
// and a synchronous run of a whole job that collects what it signalled.
#include "modefolders.h"
#include "testablepush.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>

// An output root with the five mode folders, and a folder for source files.
class JobRoot
{
public:
    JobRoot()
    {
        for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size(),
                                      ModeFolders::beautify(), ModeFolders::watermark()})
            QDir().mkpath(m_dir.path() + folder);
        QDir().mkpath(sourceFolder());
    }

    QString path() const { return m_dir.path(); }
    QString sourceFolder() const { return m_dir.filePath(QStringLiteral("sources")); }
    QString source(const QString &name) const { return sourceFolder() + QLatin1Char('/') + name; }

    // A batch job over paths with neutral options; tests change what they exercise.
    ImageJobParameters batch(int mode, const QStringList &paths) const
    {
        ImageJobParameters p;
        p.mode = mode;
        p.outputRoot = path();
        p.targetSuffix = QStringLiteral(".png");
        p.rotateAngle = QStringLiteral("0");
        p.sizeMode = QStringLiteral("proportion");
        p.proportion = QStringLiteral("100%");
        p.compressLevel = 50; // level 0 would only copy
        p.paths = paths;
        p.sourcePath = paths.value(0);
        p.single = false;
        return p;
    }

private:
    QTemporaryDir m_dir;
};

// What one job signalled.
struct JobOutcome
{
    int finishedCount = 0;
    QString lastOutput;
    int num = -1;
    int failed = -1;
    QString content;
    QList<int> sizes;
};

// Runs the job on the calling thread and collects its signals.
inline JobOutcome runJobHere(TestablePush &job)
{
    QSignalSpy finished(&job, &AllPush::Pushfinished);
    QSignalSpy size(&job, &AllPush::PushSize);
    job.run();
    JobOutcome outcome;
    outcome.finishedCount = finished.count();
    if (!finished.isEmpty()) {
        const QList<QVariant> arguments = finished.last();
        outcome.lastOutput = arguments.at(0).toString();
        outcome.num = arguments.at(1).toInt();
        outcome.failed = arguments.at(2).toInt();
        outcome.content = arguments.at(3).toString();
    }
    for (const QList<QVariant> &arguments : qAsConst(size))
        outcome.sizes << arguments.at(0).toInt();
    return outcome;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs one image through a batch job and answers the job's outcome.
inline JobOutcome runOne(ImageJobParameters job, const QString &source)
{
    job.paths = QStringList{source};
    job.sourcePath = source;
    TestablePush push;
    push.setParameters(job);
    return runJobHere(push);
}
