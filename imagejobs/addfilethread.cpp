/*
 * Turns a folder or a list of dropped paths into one SendFileSize signal per accepted image, on a
 * worker thread. setParameters fills plain fields without a lock, so it has to come before
 * start(). run() walks the folder or goes through the paths, and both ways end in reportFile,
 * which measures the picture and then pauses. SetStop may come from another thread, since its flag
 * is atomic, and takes effect between files. Nothing clears that flag again, so a new scan after a
 * stop needs a new object.
 */
#include "addfilethread.h"

#include "imagefiletexts.h"

#include "logcategories.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int kReportPauseMs = 500;
// Shared by all scans in the process and atomic, because a test may change it while a thread reads
// it.
std::atomic<int> g_reportPauseMs{kReportPauseMs};

const QStringList &acceptedSuffixes()
{
    static const QStringList suffixes{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("ico"),
        QStringLiteral("xbm"), QStringLiteral("xpm"), QStringLiteral("webp")};
    return suffixes;
}

// "a.tar.png" gives "png"; a name without a dot or ending in one gives an empty text, which is not
// in the accepted list.
QString suffixAfterLastDot(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}
}

AddFileThread::AddFileThread(QObject *parent)
    : QThread(parent)
{
}

AddFileThread::~AddFileThread()
{
    // An owner that goes away mid-scan must not take a running thread with it.
    SetStop();
    wait();
}

void AddFileThread::setParameters(const QString &folderPath, const QStringList &paths, bool flag)
{
    folder = folderPath;
    files = paths;
    passFlag = flag;
}

bool AddFileThread::isAcceptedSuffix(const QString &suffix)
{
    return acceptedSuffixes().contains(suffix, Qt::CaseSensitive);
}

void AddFileThread::setReportPauseForTesting(int ms)
{
    g_reportPauseMs.store(ms < 0 ? kReportPauseMs : ms);
}

void AddFileThread::SetStop()
{
    stop.store(true);
}

void AddFileThread::run()
{
    // Without this a second run of the same object would skip the folders of the first.
    m_visitedFolders.clear();
    if (!folder.isEmpty()) {
        scanFolder(folder);
        emit SendFileSizeFinished();
        return;
    }
    for (const QString &path : qAsConst(files)) {
        const QFileInfo info(path);
        if (!info.exists()) {
            qCDebug(lcJobs).noquote() << "路径不存在:" << path;
            continue;
        }
        if (info.isFile()) {
            if (stop.load())
                break;
            if (isAcceptedSuffix(suffixAfterLastDot(info.fileName())))
                reportFile(path);
        } else if (info.isDir()) {
            scanFolder(path);
        }
    }
    emit SendFileSizeFinished();
}

void AddFileThread::scanFolder(const QString &folderPath)
{
    // A folder reached twice (a bind mount, or a folder dropped beside its parent) is
    // walked once.
    const QString canonical = QFileInfo(folderPath).canonicalFilePath();
    // The canonical path is empty when the folder does not exist.
    if (canonical.isEmpty() || m_visitedFolders.contains(canonical))
        return;
    m_visitedFolders.insert(canonical);

    // Hidden entries are not listed, as QDir::Hidden is not asked for. Without sorting, images
    // come in the order the file system gives.
    const QFileInfoList entries = QDir(folderPath).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (stop.load())
            return;
        // isFile() follows links, so a link to an image is reported, under the link's own path.
        if (entry.isFile()) {
            if (isAcceptedSuffix(suffixAfterLastDot(entry.fileName())))
                reportFile(entry.absoluteFilePath());
        } else if (entry.isDir() && !entry.isSymLink()) {
            // Links to folders are not followed: one pointing back up would never end.
            scanFolder(entry.absoluteFilePath());
        }
    }
}

void AddFileThread::reportFile(const QString &filePath)
{
    const QString path = QFileInfo(filePath).absoluteFilePath();
    qCDebug(lcJobs).noquote() << "添加文件：" << path;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString size = imageDimensionsText(path);
    const QString filesize = fileSizeText(path);
    // An image whose dimensions cannot be read is still reported, with jieguo false, and the
    // receiver decides what to do with it.
    const bool jieguo = !name.isEmpty() && !size.isEmpty() && !filesize.isEmpty();
    emit SendFileSize(path, passFlag, name, size, filesize, jieguo);
    // Follows the last report too, so a stop or the destructor may have to wait for the pause to
    // end.
    QThread::msleep(static_cast<unsigned long>(g_reportPauseMs.load()));
}
