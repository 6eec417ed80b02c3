#include "mythread.h"

#include "compressedsize.h"
#include "converterfiles.h"
#include "convertrunner.h"
#include "imagefiletexts.h"
#include "logcategories.h"
#include "pixellimits.h"
#include "uniqueoutputpath.h"
#include "whitebackground.h"
#include "workfolder.h"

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
    if (!folder.isEmpty())
        m_converterFiles = std::make_unique<ConverterFiles>(folder);
    for (const QString &path : qAsConst(files)) {
        QString size;
        if (keepSizes) {
            size = formatFileSize(path);
        } else {
            // The converter is handed only plain names; any other gets one of its own.
            QString tempName = nameWithoutSuffix(nameOfPath(path)) + QStringLiteral(".jpg");
            if (!ConverterFiles::isPlainName(tempName))
                tempName = QStringLiteral("estimate.jpg");
            const QString temp = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + tempName;
            size = measure(path, temp);
            if (!keepRunning.load())
                break;
        }
        qCDebug(lcJobs).noquote() << "--------------------------" << size << path << quality;
        emit SendSize(size, path);
    }
    m_converterFiles.reset();
    m_privateFolder.reset();
    msleep(1000);
    emit runFinish();
}

// The size text of path compressed at quality, through a temporary JPEG copy.
QString MyThread::measure(const QString &path, const QString &temp)
{
    // A picture too large to decode gets no size, as one the converter cannot read.
    if (temp.isEmpty() || !fitsPixelLimits(path))
        return formatFileSize(QString());
    ConverterFiles &converter = *m_converterFiles;
    const QString suffix = suffixOf(path);
    // The compression job writes a transparent picture as it looks on white; so does this.
    const OpaqueInput opaque(path, converter.workFolder());
    if (opaque.path().isEmpty())
        return formatFileSize(QString());
    msleep(50);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG")) {
        compressDraw(converter, opaque.path(), temp, quality);
    } else {
        const QString input = converter.input(opaque.path());
        const QString output = converter.output(temp);
        if (!input.isEmpty() && !output.isEmpty())
            converter.run({input, output});
        msleep(50);
        compressDraw(converter, temp, temp, quality);
    }
    msleep(50);
    const QString size = formatFileSize(temp);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG"))
        msleep(50);
    QFile::remove(temp);
    return size;
}
