#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <string>
#include <vector>

// One picture-with-words request: sends the picture to the cloud vision service (action
// "PoemMaterial", HMAC-SHA256 signed), uploads the picture to the image service and saves
// the question-and-answer record there, then hands the answer back to the page.
class ImageAndWordThread : public QThread
{
    Q_OBJECT
public:
    // The parts of one signed vision request, from one reading of the clock.
    struct SignedRequest
    {
        QString xDate;            // yyyyMMddTHHmmssZ, UTC
        QString date;             // yyyyMMdd
        QString bodyHash;
        QString canonicalRequest;
        QString stringToSign;
        QString signature;
        QString authorization;    // the Authorization header's value
        std::vector<std::string> headerLines; // in the order they are sent
    };

    explicit ImageAndWordThread(QObject *parent = nullptr);

    QString m_imagePath; // the picture, "/" as separator
    int m_uid = 0;
    // The page's cache of record pictures: a record's name never takes one already there.
    QString m_cacheFolder;

    // Where the requests go; the build's settings unless a test aims them elsewhere.
    QString m_visionHost;
    QString m_imageServiceBase;

    static QString fileToBase64(const QString &path);
    static QString toFormUrlEncoded(const QJsonObject &object);
    static QString hmacSha256Hex(const QByteArray &key, const QByteArray &message);
    static SignedRequest signRequest(const QString &host, const QByteArray &body, const QString &accessKeyId,
                                     const QByteArray &secretAccessKey, const QDateTime &utcNow);

    // Ends a running request at once; the page calls it before it goes away.
    void requestStop() { m_stop = true; }

    void requestPoemMaterial();
    QString uploadImage();
    // Saves the record; its name and the service's id as "name_id", empty (nothing
    // saved) when no second within reach is free to name it after.
    QString saveImageCaption(const QString &link, const QString &answer, const QString &path);

signals:
    void SendWord(QString content, QString name, QString path, int id);
    void SendFinished();

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
};
