#pragma once
#include <QString>
#include <QThread>

#include <atomic>
#include <string>

// One text-to-image generation away from the GUI thread: a fresh access key from the
// user service, the generation request, the download, the clean copy and the brand
// stamp, then the history entry. The page fills the members before start.
class WordToImageThread : public QThread
{
    Q_OBJECT
public:
    explicit WordToImageThread(QObject *parent = nullptr);

    QString m_apikey;
    QString m_model;
    QString m_prompt;
    QString m_size;
    double m_seed = -1;
    double m_guidanceScale = 2.5;
    bool m_watermark = false;
    QString m_filePath;
    std::string m_token;
    int m_uid = 0;

    // Base addresses of the user service and of the image generation; tests aim them at
    // a stand-in.
    QString m_userServiceBase;
    QString m_imageGenerationBase;

    void fetchAiToken();
    void requestImageGeneration();
    void appendHistoryEntry(QString address);
    void downloadResultImage(QString path, int id, std::string url);
    QString stampTextWatermark(QString source, QString target);

    // The compact generation body, keys in alphabetical order.
    QByteArray generationBody() const;

    // Ends a running download early; the page calls it before it goes away.
    void requestStop() { m_stop = true; }

signals:
    void SendPath(QString path, int id);
    void SendFinished();

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
};
