#include "wordtoimageinit.h"

#include "generationhistory.h"
#include "logcategories.h"
#include "resultpicture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
constexpr int kPauseAfterPictureMs = 500;
constexpr int kPauseStepMs = 50;
} // namespace

WordToImageInit::WordToImageInit(QObject *parent)
    : QThread(parent)
{
}

void WordToImageInit::run()
{
    // Each decode can hold a picture's full size: loaders run one at a time, whoever
    // starts them, and one stopped while it waited does nothing.
    static QMutex oneAtATime;
    QMutexLocker turn(&oneAtATime);
    if (m_stop) {
        emit SendFinished();
        return;
    }
    const QString path = GenerationHistory::pathForUser(m_uid);
    pruneExpiredHistory(path);
    loadHistoryImages(path);
    emit SendFinished();
}

void WordToImageInit::loadHistoryImages(QString path)
{
    const auto entries = GenerationHistory::entries(path);
    for (const auto &entry : entries) {
        if (m_stop)
            return;
        // Only keys of the one known form become file names; others stay in the file.
        if (!GenerationHistory::isValidKey(entry.first))
            continue;
        const QString file = m_workDir + QStringLiteral("/image_") + QString::number(m_counter) + QLatin1Char('#')
                             + entry.first + QStringLiteral(".jpeg");
        qCDebug(lcAiTools) << file;
        ++m_counter;
        downloadResultImage(entry.second, file, 0);
    }
}

void WordToImageInit::downloadResultImage(QString address, QString path, int id)
{
    if (!ResultPicture::downloadAndStamp(address.toStdString(), path, &m_stop))
        return;
    emit SendWaterImage(path, id);
    // The pause ends early when the load is stopped.
    for (int waited = 0; waited < kPauseAfterPictureMs && !m_stop; waited += kPauseStepMs)
        msleep(kPauseStepMs);
}

QString WordToImageInit::stampTextWatermark(QString source, QString target)
{
    return ResultPicture::stampTextWatermark(source, target);
}
