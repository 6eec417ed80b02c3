#pragma once
#include "filebytes.h"
#include "servicesprocess.h"
#include "testcerts.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// What the picture-with-words tests share: certificates, a stand-in with a made-up vision
// key pair started on port 0, and a program folder whose registry.ini holds that pair.
class PictureWordsFixture
{
public:
    static const QString kAccessKeyId;
    static const QString kSecretAccessKey;

    bool start();
    QString error() const { return m_error; }

    ServicesProcess &services() { return m_services; }
    QString programFolder() const { return m_work.filePath(QStringLiteral("program")); }
    QString dataFolder() const { return m_work.filePath(QStringLiteral("data")); }
    QString workPath(const QString &name) const { return m_work.filePath(name); }
    QString visionHost() const;
    QString caFile() const { return m_certs.caFile(); }
    // Writes the key pair into registry.ini of the program folder.
    bool writeKeys(const QString &keyId, const QString &secret);

    // Saves a record straight on the stand-in (upload, then record) as the program does.
    // Returns the record's id, 0 on failure.
    int addRecord(int uid, const QString &ask, const QString &typeName, const QString &answer,
                  const QString &picturePath);
    QString upload(const QString &picturePath);

private:
    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
    QString m_error;
};
