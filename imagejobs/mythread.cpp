#include "mythread.h"

#include "compressedsize.h"
#include "convertrunner.h"
#include "imagefiletexts.h"
#include "magickescape.h"
#include "uniqueoutputpath.h"
#include "workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>

MyThread::MyThread(QObject *parent)
    : QThread(parent)
{
}

MyThread::~MyThread()
{
    // An owner that goes away mid-estimate must not take a running thread with it.
    setKeepRunning(false);
    wait();
}

void MyThread::setParameters(const QStringList &paths, const QString &qualityText, const QString &workFolderPath)
{
    files = paths;
    quality = qualityText;
    workFolder = workFolderPath;
}

void MyThread::setKeepRunning(bool running)
{
    keepRunning.store(running);
}

QString MyThread::makeWorkFolder()
{
    if (!workFolder.isEmpty() && QDir(workFolder).exists()) {
        auto inside = std::make_unique<QTemporaryDir>(QDir(workFolder).filePath(QStringLiteral("estimate-XXXXXX")));
        if (inside->isValid())
            m_privateFolder = std::move(inside);
    }
    if (!m_privateFolder)
        m_privateFolder = Platform::makePrivateWorkFolder(QStringLiteral("varotesk-estimate-"));
    return m_privateFolder ? m_privateFolder->path() : QString();
}

void MyThread::run()
{
    const bool keepSizes = quality == QLatin1String("50.0");
    const QString folder = keepSizes ? QString() : makeWorkFolder();
    for (const QString &path : qAsConst(files)) {
        QString size;
        if (keepSizes) {
            size = formatFileSize(path);
        } else {
            const QString temp = folder.isEmpty()
                ? QString()
                : folder + QLatin1Char('/') + nameWithoutSuffix(nameOfPath(path)) + QStringLiteral(".jpg");
            size = measure(path, temp);
            if (!keepRunning.load())
                break;
        }
        qDebug().noquote() << "--------------------------" << size << path << quality;
        emit SendSize(size, path);
    }
    m_privateFolder.reset();
    msleep(1000);
    emit runFinish();
}

// The size text of path compressed at quality, through a temporary JPEG copy.
QString MyThread::measure(const QString &path, const QString &temp)
{
    if (temp.isEmpty())
        return formatFileSize(temp);
    const QString suffix = suffixOf(path);
    msleep(50);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG")) {
        compressDraw(path, temp, quality);
    } else {
        ConvertRunner::run({firstImageInput(path), MagickEscape::outputPath(temp)});
        msleep(50);
        compressDraw(temp, temp, quality);
    }
    msleep(50);
    const QString size = formatFileSize(temp);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG"))
        msleep(50);
    QFile::remove(temp);
    return size;
}
