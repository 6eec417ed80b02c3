/*
 * Checks the requests that UpdateService sends and what it makes of the answers. Tests that need a
 * service set up an UpdateScene first, whose own service offers version 2 and logs what it was
 * asked. Where a particular answer is needed, answerWith starts a RawTlsServer and points both
 * service bases of the shared UpdateService instance at it; the scene must be set up before that,
 * since the certificate comes from it. What was sent is then read from the log or the raw request
 * bytes, and what was kept from the registry settings.
 */
#include "debuglines.h"
#include "logcategories.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "rawtlsserver.h"
#include "updatescene.h"
#include "updateservice.h"

#include <QJsonDocument>
#include <QNetworkInterface>
#include <QUrlQuery>
#include <QtTest>

namespace {
QByteArray httpAnswer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray bodyOf(const QByteArray &request)
{
    // The blank line's \r\n\r\n is 4 bytes long. The request must contain it: indexOf would
    // otherwise give -1 and the result would start at byte 3.
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}
} // namespace

class UpdateServiceTest : public QObject
{
    Q_OBJECT

private:
    // A server that answers every request with body; the client aimed at it.
    bool answerWith(RawTlsServer &server, UpdateScene &scene, const QByteArray &body)
    {
        // body is captured by value because the answer is built when a request arrives, after this
        // function has returned.
        server.setAnswer([body](const QByteArray &) { return httpAnswer(body); });
        const TestCerts::Pair pair = scene.certs.server();
        if (!server.start(pair.cert, pair.key))
            return false;
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        UpdateService::instance().userServiceBase = base;
        UpdateService::instance().renewServiceBase = base;
        return true;
    }

private slots:
    void newestVersionIsTheDataObject()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        const QJsonObject newest = UpdateService::instance().requestAppVersion();
        QCOMPARE(newest.value("id").toInt(), 2);
        QCOMPARE(newest.value("version").toString(), QStringLiteral("2.0.0"));
        QVERIFY(newest.value("versionDesc").toString().contains(QStringLiteral("修复")));
        const QJsonArray log = scene.services.log("/index.php/api/Sys/appVersion");
        QCOMPARE(log.last().toObject().value("target").toString(),
                 QStringLiteral("/index.php/api/Sys/appVersion?sid=10&clientType=1"));
    }

    void localVersionIdChoosesRegistryThenFileThenOne_data()
    {
        QTest::addColumn<QVariant>("registry");
        QTest::addColumn<QByteArray>("initFile");
        QTest::addColumn<QString>("sent");
        QTest::newRow("registry") << QVariant(7) << QByteArray("{\"VersionID\": 5}") << "7";
        QTest::newRow("file") << QVariant() << QByteArray("{\"VersionID\": 5}") << "5";
        QTest::newRow("file without the key") << QVariant() << QByteArray("{\"other\": 5}") << "1";
        QTest::newRow("file not JSON") << QVariant() << QByteArray("five") << "1";
        QTest::newRow("no file") << QVariant() << QByteArray() << "1";
        QTest::newRow("registry not a number") << QVariant("abc") << QByteArray() << "abc";
        QTest::newRow("registry with a query") << QVariant("1&x=2") << QByteArray() << "1&x=2";
    }

    void localVersionIdChoosesRegistryThenFileThenOne()
    {
        QFETCH(QVariant, registry);
        QFETCH(QByteArray, initFile);
        QFETCH(QString, sent);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // Rows with an invalid QVariant expect the file's id or 1, so such an entry counts as no
        // id. A registry entry that is not a number is sent as it stands and does not fall back to
        // 1.
        scene.setRegistry("VersionID", registry);
        if (!initFile.isEmpty())
            QVERIFY(UpdateScene::writeFile(scene.programDir + "/init.josn", initFile));
        QCOMPARE(UpdateService::instance().localVersionId(), sent);
        UpdateService::instance().requestNewerVersions();
        const QJsonArray log = scene.services.log("/index.php/api/Sys/newerVersion");
        // One entry for both calls: localVersionId reads the registry and the file but asks no
        // service.
        QCOMPARE(log.size(), 1);
        // The id stays one value of one key, whatever it holds.
        QCOMPARE(log.last().toObject().value("params").toObject().value("appVersionId").toString(), sent);
        // Sent without encoding, 1&x=2 would arrive as appVersionId 1 and a second parameter x.
        QCOMPARE(log.last().toObject().value("params").toObject().size(), 1);
    }

    // The empty list is a success of size 0 and the failures have size 0 too, so ok alone tells
    // "nothing newer" from "no usable answer".
    void listsFailUnlessCodeIsTheNumber200_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("size");
        QTest::newRow("list") << QByteArray("{\"code\":200,\"data\":[{\"id\":3}]}") << true << 1;
        QTest::newRow("empty list") << QByteArray("{\"code\":200,\"data\":[]}") << true << 0;
        QTest::newRow("code as text") << QByteArray("{\"code\":\"200\",\"data\":[{\"id\":3}]}") << false << 0;
        QTest::newRow("other code") << QByteArray("{\"code\":500,\"data\":[{\"id\":3}]}") << false << 0;
        QTest::newRow("no data") << QByteArray("{\"code\":200}") << false << 0;
        QTest::newRow("data not a list") << QByteArray("{\"code\":200,\"data\":{\"id\":3}}") << false << 0;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << false << 0;
    }

    void listsFailUnlessCodeIsTheNumber200()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(int, size);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        RawTlsServer server;
        QVERIFY(answerWith(server, scene, answer));
        // Both start as the opposite of what is expected, so a call that leaves its flag untouched
        // fails the comparison.
        bool newerOk = !ok;
        bool filesOk = !ok;
        QCOMPARE(UpdateService::instance().requestNewerVersions(&newerOk).size(), size);
        QCOMPARE(UpdateService::instance().requestAppFiles(-3, &filesOk).size(), size);
        QCOMPARE(newerOk, ok);
        QCOMPARE(filesOk, ok);
        QVERIFY(server.requests().last().startsWith("GET /index.php/api/Sys/appFiles?appVersionId=-3 "));
        // The newest version is an object only under the number 200.
        const bool objectUnder200 = answer.startsWith("{\"code\":200,\"data\":{");
        // Of the rows only "data not a list" begins this way: the answer that fails both lists is
        // the one that gives a version.
        QCOMPARE(UpdateService::instance().requestAppVersion().isEmpty(), !objectUnder200);
    }

    void appFilesFailingFourTimesFails()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QVERIFY(scene.services.fault("/index.php/api/Sys/appFiles", 500, 4));
        bool ok = true;
        QVERIFY(UpdateService::instance().requestAppFiles(2, &ok).isEmpty());
        QVERIFY(!ok);
        // Four log entries show both that a failure is retried and that no fifth try follows.
        QCOMPARE(scene.services.log("/index.php/api/Sys/appFiles").size(), 4);
        // Three failures and then an answer: the fourth try brings the list.
        QVERIFY(scene.services.fault("/index.php/api/Sys/appFiles", 500, 3));
        // The 3 is the number of files in version 2, not of failures. ok is still false from the
        // call before, so the check after this one shows that success sets it.
        QCOMPARE(UpdateService::instance().requestAppFiles(2, &ok).size(), 3);
        QVERIFY(ok);
    }

    void renewBodyKeepsKeysAndEncodesValues()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // The values hold characters that have a meaning in a form body. Left unencoded, the & in
        // 1.0&1 would break the body into more pairs than keys, and the comparison of the key list
        // would fail.
        scene.setRegistry("DisplayVersion", "1.0&1");
        scene.setRegistry("token", "a+b=c&d");
        RawTlsServer server;
        QVERIFY(answerWith(server, scene, "{\"code\":200,\"data\":{\"token\":\"fresh\"}}"));
        UpdateService::instance().renewToken(QStringLiteral("2.0 测试"));

        QCOMPARE(server.requests().size(), 1);
        const QByteArray request = server.requests().first();
        QVERIFY(request.startsWith("POST /index.php/api/index/renew "));
        QVERIFY(request.contains("Content-Type: application/x-www-form-urlencoded\r\n"));
        const QByteArray body = bodyOf(request);
        const QList<QByteArray> pairs = body.split('&');
        QStringList keys;
        for (const QByteArray &pair : pairs)
            keys.append(QString::fromLatin1(pair.left(pair.indexOf('='))));
        QCOMPARE(keys, (QStringList{"device_code", "mac", "system_info", "device_model", "version", "token"}));
        const QUrlQuery query(QString::fromLatin1(body));
        auto value = [&](const char *key) { return query.queryItemValue(key, QUrl::FullyDecoded); };
        QVERIFY(value("device_code").endsWith("KWEZ"));
        // The version sent joins the registry's DisplayVersion and the argument with a slash:
        // 1.0&1 and 2.0 测试 here.
        QCOMPARE(value("version"), QStringLiteral("1.0&1/2.0 测试"));
        QCOMPARE(value("token"), QStringLiteral("a+b=c&d"));
        QCOMPARE(value("mac"), UpdateService::macAddressList());
        QVERIFY(value("system_info").endsWith(QStringLiteral("位")));
        QCOMPARE(Platform::registrySettings()->value("token").toString(), QStringLiteral("fresh"));
    }

    void macListEndsEachAddressWithAComma()
    {
        // Interfaces without a hardware address add nothing, and the last address ends with a
        // comma as well: two addresses A and B give "A,B,".
        QString expected;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            if (!interface.hardwareAddress().isEmpty())
                expected += interface.hardwareAddress() + ",";
        }
        QCOMPARE(UpdateService::macAddressList(), expected);
    }

    void emptyTokenEndsTheBody()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QVERIFY(UpdateService::instance().renewBody("2.0.0").endsWith("&token="));
        // The slash between the two versions is encoded as %2F; the & on either side shows that
        // 1.0.0%2F2.0.0 is the whole value.
        QVERIFY(UpdateService::instance().renewBody("2.0.0").contains("&version=1.0.0%2F2.0.0&"));
    }

    // An accepted answer without a token empties the stored one, while an answer that is refused
    // or unreadable leaves tok-one in place even when it carries another token.
    void renewAnswerDecidesTheToken_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("token");
        QTest::newRow("new token") << QByteArray("{\"code\":200,\"data\":{\"token\":\"tok-two\"}}") << "tok-two";
        QTest::newRow("no token") << QByteArray("{\"code\":200,\"data\":{}}") << "";
        QTest::newRow("refused, token in the answer") << QByteArray("{\"code\":403,\"data\":{\"token\":\"leaked-secret\"}}") << "tok-one";
        QTest::newRow("code as text") << QByteArray("{\"code\":\"200\",\"data\":{\"token\":\"tok-two\"}}") << "tok-one";
        QTest::newRow("not JSON") << QByteArray("token=leaked-secret") << "tok-one";
    }

    void renewAnswerDecidesTheToken()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, token);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        scene.setRegistry("token", "tok-one");
        RawTlsServer server;
        QVERIFY(answerWith(server, scene, answer));
        QString logged;
        {
            // The lines are gathered in a scope of their own so that only what the renewal logs is
            // searched for tokens.
            const DebugLines lines;
            UpdateService::instance().renewToken("2.0.0");
            logged = lines.all();
        }

        QCOMPARE(Platform::registrySettings()->value("token").toString(), token);
        QVERIFY2(!logged.contains("tok-one") && !logged.contains("tok-two") && !logged.contains("leaked-secret"), qPrintable(logged));
        // The three rows that keep tok-one are the failed renewals, and for those the log has to
        // name the request.
        if (token == "tok-one")
            QVERIFY2(logged.contains("/index.php/api/index/renew"), qPrintable(logged));
    }
};

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "tst_updateservice.moc"
