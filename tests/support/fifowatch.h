#pragma once
// A FIFO named like a picture, and a watchdog for anything that waits in its open. An
// open for reading waits for a writer, so a reader that opens it blocking would hang the
// test for ever. A reader that only looks (a non-blocking open, then fstat) is gone at
// once. A thread of this process seen waiting in a FIFO's open (the kernel's
// "wait_for_partner"), or, where the kernel does not tell, anything still inside the
// FIFO after the grace time, is let go by the watch, which plays the writer; the test
// then fails on readerWaited() instead of hanging.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoWatch
{
public:
    explicit FifoWatch(const QString &path, std::chrono::milliseconds grace = std::chrono::seconds(10))
        : m_path(path)
        , m_grace(grace)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        m_thread = std::thread([this] { watch(); });
    }
    ~FifoWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    bool made() const { return m_made; }
    QString path() const { return m_path; }
    // True when something was still in the FIFO's open after the grace time.
    bool readerWaited() const { return m_readerWaited.load(); }

private:
    static QByteArray wchanOf(const QString &task)
    {
        QFile file(QStringLiteral("/proc/self/task/%1/wchan").arg(task));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    // Whether the kernel names where each thread waits; a running one shows "0".
    static bool kernelTellsWaits() { return !wchanOf(QString::number(::gettid())).isEmpty(); }

    static bool aThreadWaitsInAFifoOpen()
    {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            if (wchanOf(task) == "wait_for_partner")
                return true;
        }
        return false;
    }

    void watch()
    {
        const QByteArray name = QFile::encodeName(m_path);
        const bool precise = kernelTellsWaits();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!precise && m_wake.wait_for(lock, m_grace, [this] { return m_stop; }))
            return;
        while (!m_stop) {
            if (!precise || aThreadWaitsInAFifoOpen()) {
                // A non-blocking open for writing succeeds only while a reader is in the
                // FIFO; it also lets a reader waiting in its open go on (to an empty file).
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stop; });
        }
    }

    QString m_path;
    std::chrono::milliseconds m_grace;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_readerWaited{false};
    std::thread m_thread;
};
