#pragma once
#include <QString>
#include <QThread>

#include <atomic>
#include <string>

// Reloads the pictures of the last 24 hours: prunes the user's history, then downloads
// and stamps every remembered picture into the work folder and reports each one.
class WordToImageInit : public QThread
{
    Q_OBJECT
public:
    explicit WordToImageInit(QObject *parent = nullptr);

    std::string m_token;
    int m_counter = 1;
    QString m_workDir;
    int m_uid = 0;

    void loadHistoryImages(QString path);
    void downloadResultImage(QString address, QString path, int id);
    QString stampTextWatermark(QString source, QString target);

    // Ends the load after the current entry (and any running download at once).
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }

signals:
    void SendWaterImage(QString m_path, int id);
    void SendFinished();

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
};
