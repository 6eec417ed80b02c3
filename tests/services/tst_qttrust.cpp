/*
 * Fetches one https address through QNetworkAccessManager before and after the generated CA is
 * added to Qt's default TLS configuration, and expects a refused handshake first and success
 * afterwards. initTestCase() makes the certificates and starts the service with a second
 * certificate from another CA. The order inside the test matters, since the added CA stays in
 * force for the whole process.
 */
#include "extratrust.h"
#include "qttrust.h"
#include "servicesprocess.h"
#include "testcerts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

// Qt's network classes must trust exactly what libcurl trusts.
class QtTrustTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void extraCaTrustedOnlyOnceAdded();

private:
    QNetworkReply::NetworkError fetch(const QString &url, QByteArray *body = nullptr);

    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
};

void QtTrustTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    ServicesProcess::Options options{m_certs.server().cert, m_certs.server().key, m_work.filePath("data")};
    options.wrongCert = m_certs.otherCaServer().cert;
    options.wrongKey = m_certs.otherCaServer().key;
    QVERIFY2(m_services.start(options), qPrintable(m_services.error()));
}

// Makes the asynchronous request a blocking call: QSignalSpy::wait() runs the event loop for up to
// 10 seconds. On a time-out the reply needs no delete, because the manager is its parent and
// destroys it on return; body is then left untouched.
QNetworkReply::NetworkError QtTrustTest::fetch(const QString &url, QByteArray *body)
{
    // A new manager for each fetch, so that no connection made under earlier trust settings is
    // reused.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return QNetworkReply::TimeoutError;
    if (body)
        *body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;
    return error;
}

void QtTrustTest::extraCaTrustedOnlyOnceAdded()
{
    const QString query = m_services.base() + "/index.php/api/Sys/appVersion?sid=10&clientType=1";
    // Before: the stand-in's CA is nobody's.
    QCOMPARE(fetch(query), QNetworkReply::SslHandshakeFailedError);

    Online::setExtraCaFile(m_certs.caFile().toStdString());
    Online::trustExtraCaInQt();
    QByteArray body;
    QCOMPARE(fetch(query, &body), QNetworkReply::NoError);
    QVERIFY2(body.contains("\"code\":200"), body.constData());
    // Trust must come from the added CA, not from turning peer checks off.
    QCOMPARE(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    // The system's roots stay trusted beside it.
    QVERIFY(QSslConfiguration::defaultConfiguration().caCertificates().size()
            > QSslCertificate::fromPath(m_certs.caFile()).size());

    // A certificate from another CA is still refused.
    QVERIFY(m_services.addVersion(1, "1.0.0", QString()));
    const QString other = m_services.addUpdateFile(1, {"/x", "x", {}, {}, {}, ServicesProcess::Listener::WrongCertificate});
    QVERIFY(!other.isEmpty());
    QCOMPARE(fetch(other), QNetworkReply::SslHandshakeFailedError);
}

QTEST_GUILESS_MAIN(QtTrustTest)
#include "tst_qttrust.moc"
