#pragma once
#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <string>

// Fetches one page of the user's picture-with-words records from the image service and
// reports them one by one, keeping a local copy of each record's picture in the cache
// folder (downloaded when missing).
class ImageAndWordInit : public QThread
{
    Q_OBJECT
public:
    explicit ImageAndWordInit(QObject *parent = nullptr);

    void setParams(const QString &cacheFolder, int uid, int page);
    // Set by the page when it replaces this loader; checked between steps.
    void stop() { m_stop.store(true, std::memory_order_relaxed); }
    // Set when the page goes away: also ends a running picture transfer.
    void abort()
    {
        m_abort.store(true);
        m_stop.store(true);
    }

    QString recordCachePath(const QString &ask, const QString &typeName) const;
    void loadCaptionPage();
    void downloadRecordImage(const std::string &link, const QString &path, int id, const QString &ask,
                             const QString &answer, int all, int num, int numall);

    std::atomic_bool m_stop{false};
    std::atomic_bool m_abort{false};
    QString m_cacheFolder;
    int m_uid = 0;
    int m_page = 1;
    QString m_imageServiceBase; // the build's setting unless a test aims it elsewhere
    qint64 m_pictureCap;        // the shared download cap unless a test lowers it

signals:
    void SendImageinfor(QString path, QString ask, QString answer, int id, int all, int m_page, int num, int numall,
                        bool flag);
    void SendFinished();
    void SendSizeButton(int num, int page);
    void ShowZQButton(int num);

protected:
    void run() override;

private:
    bool stopped() const;
    // The picture's bytes when the transfer ended with status 200 and they decode as a
    // picture; empty otherwise.
    QByteArray fetchPicture(const std::string &link) const;
};
