// The compressed-size estimate of the listed files: a first sample when a file is
// added, then an estimate thread whenever the compression slider settles.
#include "draw.h"
#include "ui_draw.h"

#include "compressedsize.h"
#include "mythread.h"

#include <QCoreApplication>
#include <QTableWidget>

namespace {
// Fills the expected-size column of the table and the matching field of the file records. A slider
// change starts a MyThread at once, or, when it follows the previous change too soon, through a
// timer that each further move restarts. Results arrive in GetExpectSize, and ThreadFinished frees
// the thread. Superseded threads stay in m_estimateThreads until they end, while m_estimateThread
// points to the newest.
constexpr int kSettleMs = 1000;
constexpr int kSizeColumn = 2;
constexpr int kExpectedColumn = 3;
constexpr int kPathColumn = 5;
const QString kCalculating = QStringLiteral("计算中..");

void markCalculating(QTableWidget *table)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableWidgetItem *item = table->item(row, kExpectedColumn))
            item->setText(kCalculating);
    }
}
} // namespace

void draw::dealSliderValueChanged(int num)
{
    ui->label_35->setText(QString::number(num));
    if (num == m_compressLevel)
        return;
    m_compressLevel = num;
    const QDateTime now = QDateTime::currentDateTime();
    // Moves less than a second apart are gathered into one estimate.
    if (m_lastSliderChange.msecsTo(now) < kSettleMs) {
        m_estimatePending = true;
        m_lastSliderChange = QDateTime::currentDateTime();
        // Restarting the timer pushes the estimate back: after moves at 0, 400 and 900 ms, the
        // first following a long rest, estimates start at 0 and at about 1900 ms.
        m_estimateTimer.start(kSettleMs);
        return;
    }
    m_estimatePending = false;
    m_lastSliderChange = QDateTime::currentDateTime();
    startSizeEstimate(num);
}

void draw::onTimerTimeout()
{
    m_estimatePending = false;
    m_estimateTimer.stop();
    startSizeEstimate(m_compressLevel);
}

void draw::startSizeEstimate(int level)
{
    QStringList paths;
    for (const FileRecord &record : qAsConst(m_fileRecords))
        paths << record.path;

    // A superseded estimate ends by itself after its current file.
    if (m_estimateThread)
        m_estimateThread->setKeepRunning(false);

    auto *thread = new MyThread(this);
    thread->setKeepRunning(true);
    m_estimateThread = thread;
    // The list keeps a superseded thread findable, so that ThreadFinished can free it and
    // stopEstimateThreads can wait for it.
    m_estimateThreads.append(thread);
    markCalculating(ui->tableWidget);
    thread->setParameters(paths, estimateQualityText(level), m_tempDir);
    connect(thread, &MyThread::runFinish, this, &draw::ThreadFinished);
    connect(thread, &MyThread::SendSize, this, &draw::GetExpectSize);
    thread->start();
}

void draw::ThreadFinished()
{
    // Only a thread of this window that still exists counts.
    QObject *from = sender();
    MyThread *thread = nullptr;
    for (MyThread *candidate : qAsConst(m_estimateThreads)) {
        if (static_cast<QObject *>(candidate) == from)
            thread = candidate;
    }
    if (!thread)
        return;
    m_estimateThreads.removeOne(thread);
    thread->quit();
    // runFinish can arrive before run() has returned, and destroying a running QThread is fatal,
    // so the wait comes before deleteLater.
    thread->wait();
    thread->deleteLater();
    if (thread == m_estimateThread)
        m_estimateThread = nullptr;
}

void draw::GetExpectSize(QString num, QString path)
{
    QTableWidget *table = ui->tableWidget;
    // A level newer than this result awaits its estimate, so the result is dropped and the
    // placeholder stays.
    if (m_estimatePending) {
        markCalculating(table);
        return;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *pathItem = table->item(row, kPathColumn);
        if (!pathItem || pathItem->text() != path)
            continue;
        // Never more than the file is now; a failed estimate shows no size.
        const QTableWidgetItem *sizeItem = table->item(row, kSizeColumn);
        const QString shown = expectedSizeText(sizeItem ? sizeItem->text() : QString(), num);
        if (shown != QLatin1String("no"))
            num = shown;
        if (QTableWidgetItem *expectedItem = table->item(row, kExpectedColumn))
            expectedItem->setText(num);
        // Events handled here may change the table, so no row or item is touched after this point.
        QCoreApplication::processEvents();
        break;
    }
    for (FileRecord &record : m_fileRecords) {
        if (record.path == path) {
            record.expectedSize = num;
            break;
        }
    }
}

QString draw::sampleCompressedSize(const QString &path)
{
    // The leading :: reaches the free function; without it the lookup would stop at this
    // one-argument method.
    return ::sampleCompressedSize(path, ui->label_35->text().toInt());
}

void draw::stopEstimateThreads()
{
    m_estimateTimer.stop();
    m_estimatePending = false;
    // Flagging the whole list before waiting lets the threads wind down side by side instead of
    // one after another.
    for (MyThread *thread : qAsConst(m_estimateThreads))
        thread->setKeepRunning(false);
    for (MyThread *thread : qAsConst(m_estimateThreads)) {
        disconnect(thread, nullptr, this, nullptr);
        thread->wait();
        delete thread;
    }
    m_estimateThreads.clear();
    m_estimateThread = nullptr;
}
