/*
 * Prepares the surroundings a picture-with-words page needs and puts records on the local service
 * without going through a page. start() must succeed first: it makes certificates and folders,
 * stores the same key pair for the service and for the program, and then starts the service whose
 * port and URLs the other methods use. The work files lie in one temporary directory that goes
 * away with the fixture.
 */
#include "picturewordsfixture.h"

#include "extratrust.h"
#include "httpclient.h"
#include "programfolder.h"
#include "registrysettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

// Made up for the tests: a four-letter prefix and Base64 text, 47 and 60 characters.
const QString PictureWordsFixture::kAccessKeyId = QStringLiteral("AKLGtHTyJS72gLEaOOvgmITzCk6cMMOpv1WnCG6ixBawZaU");
const QString PictureWordsFixture::kSecretAccessKey =
    QStringLiteral("TWFkZS11cCBzZWNyZXQgYWNjZXNzIGtleSBmb3IgdGhlIHNpZ25pbmcgdGVz");

// Stops at the first step that fails; error() then tells which one.
bool PictureWordsFixture::start()
{
    if (!m_certs.generate()) {
        m_error = m_certs.error();
        return false;
    }
    QDir().mkpath(programFolder());
    QDir().mkpath(dataFolder());
    // Comes before writeKeys(), whose registry.ini belongs in this temporary program folder.
    Platform::setProgramFolder(programFolder());
    Online::setExtraCaFile(m_certs.caFile().toStdString());

    const QString keys = m_work.filePath(QStringLiteral("vision-keys.ini"));
    {
        // The scope ends this QSettings before the service starts, because its destructor writes
        // pending values to the file.
        QSettings file(keys, QSettings::IniFormat);
        file.setValue(QStringLiteral("visionAccessKeyId"), kAccessKeyId);
        file.setValue(QStringLiteral("visionSecretAccessKey"), kSecretAccessKey);
    }
    if (!writeKeys(kAccessKeyId, kSecretAccessKey)) {
        m_error = QStringLiteral("cannot write registry.ini");
        return false;
    }
    if (!m_services.start({m_certs.server().cert, m_certs.server().key, dataFolder(), QString(), keys})) {
        m_error = m_services.error();
        return false;
    }
    return true;
}

// Useful only after start(), since the port is chosen when the service starts.
QString PictureWordsFixture::visionHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_services.port());
}

bool PictureWordsFixture::writeKeys(const QString &keyId, const QString &secret)
{
    const auto registry = Platform::registrySettings();
    registry->setValue(QStringLiteral("visionAccessKeyId"), keyId);
    registry->setValue(QStringLiteral("visionSecretAccessKey"), secret);
    return Platform::syncRegistry(*registry);
}

QString PictureWordsFixture::upload(const QString &picturePath)
{
    HttpClient client;
    int status = 0;
    std::string answer;
    // The status is not looked at: an answer that is not the expected JSON ends in an empty string
    // through the lookups below.
    client.uploadFiles(m_services.url(QStringLiteral("/index.php/api/Pelvarin/addImages")),
                       {QFile::encodeName(picturePath).toStdString()}, status, answer, {}, nullptr, 30, 0);
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer))
        .object()
        .value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("imgurl"))
        .toString();
}

int PictureWordsFixture::addRecord(int uid, const QString &ask, const QString &typeName, const QString &answer,
                                   const QString &picturePath)
{
    const QString link = picturePath.isEmpty() ? QString() : upload(picturePath);
    const QJsonObject record{{"answer", answer}, {"ask", ask}, {"link", link}, {"typename", typeName}, {"uid", uid}};
    HttpClient client;
    int status = 0;
    std::string reply;
    client.post(m_services.url(QStringLiteral("//index.php/api/Pelvarin/addImageCaption")),
                QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString(), status, reply,
                {"Content-Type: application/json"}, nullptr, 30, 0);
    // The id is read as a JSON string. A number would give an empty string here, and so 0.
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply))
        .object()
        .value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("id"))
        .toString()
        .toInt();
}
