/*
 * Drives the local service process over https with the program's own HTTP client and checks its
 * answers route by route, from login, records and updates to signed vision requests and scripted
 * faults. initTestCase() prepares certificates, an updates folder and a key file, then starts one
 * process that the tests share. init() resets its scripts and switches before each test, but saved
 * records stay, so tests that count records use user ids of their own. Many requests go through
 * post() and get(), which fold the HTTP status and the JSON answer into a Reply.
 */
#include "extratrust.h"
#include "filebytes.h"
#include "httpclient.h"
#include "imageandwordthread.h"
#include "servicesprocess.h"
#include "standinlogin.h"
#include "testcerts.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

namespace {
const std::vector<std::string> kJson{"Content-Type:application/json"};
// initTestCase() writes this pair into the key file the service reads, and the vision tests sign
// with it, so both sides have to use the same constants.
const char kAccessKeyId[] = "AKDYvS2nHQwox4HqzbJzzG1jk6Y1KWZzxb76REZ0zd2lFxX5ZUK8";
const char kSecret[] = "c2VafdV7JY9sXJDlBU6klEBqJF0bjz6gn5DasOTmyGUao63sbT8mMbJ2YVM8";

// One answer at two levels: the HTTP status and the service's own "code" in the JSON body. Some
// refusals arrive with status 200 and another code, so a test has to look at the right one.
struct Reply
{
    int status = 0;
    QJsonObject body;
    // Undefined when the member is missing; toObject() or toArray() on that or on the wrong type
    // gives an empty container, so callers can chain without checks.
    QJsonValue data() const { return body.value("data"); }
    // For {"code":"200"} toInt() sees text and returns 0, as it does for a missing code. A
    // comparison with 200 therefore checks the type as well.
    int code() const { return body.value("code").toInt(); }
};

// Text that is not a JSON object becomes an empty body, so code() is 0 and a plain page cannot
// pass for a success.
Reply parse(int status, const std::string &answer)
{
    return Reply{status, QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object()};
}

// A fixed seed gives the same bytes on each run, so a failed comparison can be repeated. The
// buffer may start uninitialized because the loop writes each byte.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

// Qt Test runs the slots in the order declared here, calls init() before each test and each data
// row, and takes the rows from the slot of the same name ending in _data. One data folder serves
// them all, so what a test saves is still there for the next.
class ServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loginFlow();
    void tokenRequiredWhereGiven_data();
    void tokenRequiredWhereGiven();
    void recordsPagedAndKeptAcrossRestart();
    void uploadedPictureIsServed();
    void statistics_data();
    void statistics();
    void updates();
    void updateFilesStayInTheirFolder();
    void renewHandsOutToken();
    void generation();
    void vision_data();
    void vision();
    void visionPoemsAsScripted_data();
    void visionPoemsAsScripted();
    void scriptedAnswersReachLibcurl_data();
    void scriptedAnswersReachLibcurl();
    void scriptedAnswersQueueInOrder();
    void switchesBendAnswers();
    void singleUseAccessKeys();
    void updateScenarioServedEndToEnd();

private:
    Reply post(const QString &path, const std::string &body, const std::vector<std::string> &headers = kJson);
    Reply get(const QString &path, const std::vector<std::string> &headers = {});
    bool restart();

    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
    ServicesProcess::Options m_options;
    HttpClient m_client;
};

// The order matters: the certificates must exist before their paths are used, and the updates
// folder and key file are written before the process that is pointed at them starts.
void ServicesTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    const QString updates = m_work.filePath("updates");
    QVERIFY(QDir().mkpath(updates + "/2/files"));
    QVERIFY(QDir().mkpath(updates + "/3/files/plugins"));
    // A folder whose name is no version id; updates() expects just versions 2 and 3 to be listed.
    QVERIFY(QDir().mkpath(updates + "/not-a-version"));
    QVERIFY(writeFile(updates + "/2/version.json", R"({"version":"1.0.2","versionDesc":"older"})"));
    QVERIFY(writeFile(updates + "/2/files/Varotesk", "old program"));
    // The plugin written below has no entry in "files". updates() checks that it is offered all
    // the same, with an empty closeProcess.
    QVERIFY(writeFile(updates + "/3/version.json",
                      R"({"version":"1.0.3","versionDesc":"修复","files":[{"installPath":"/Varotesk",)"
                      R"("closeProcess":"Varotesk","startProcess":"/Varotesk","openCommand":"--updated"}]})"));
    QVERIFY(writeFile(updates + "/3/files/Varotesk", "new program"));
    QVERIFY(writeFile(updates + "/3/files/plugins/a b.so", "plugin"));
    // Lies one level above the updates folder. updateFilesStayInTheirFolder() searches the answers
    // for the word "outside" to see that this file is not handed out.
    QVERIFY(writeFile(m_work.filePath("secret.txt"), "outside"));
    const QString keys = m_work.filePath("vision-keys.ini");
    QVERIFY(writeFile(keys, QByteArray("[General]\nvisionAccessKeyId=") + kAccessKeyId
                                + "\nvisionSecretAccessKey=" + kSecret + "\n"));
    m_options = {m_certs.server().cert, m_certs.server().key, m_work.filePath("data"), updates, keys};
    m_options.wrongCert = m_certs.otherCaServer().cert;
    m_options.wrongKey = m_certs.otherCaServer().key;
    QVERIFY2(m_services.start(m_options), qPrintable(m_services.error()));
}

// Drops queued answers, switches, added versions and the request log, so tests can count log
// entries from zero. Records are kept: switchesBendAnswers() still finds both of its own after a
// reset().
void ServicesTest::init()
{
    m_services.reset();
}

void ServicesTest::cleanupTestCase()
{
    m_services.stop();
}

// Uses the same options again, so whatever is found afterwards must have come from the data
// folder. Returns false if the start fails, with the reason in m_services.error().
bool ServicesTest::restart()
{
    m_services.stop();
    return m_services.start(m_options);
}

// status starts at 0 and answer empty, so a transfer that yields nothing gives a Reply whose
// code() is 0, and the caller's check for 200 fails.
Reply ServicesTest::post(const QString &path, const std::string &body, const std::vector<std::string> &headers)
{
    int status = 0;
    std::string answer;
    m_client.post(m_services.url(path), body, status, answer, headers, nullptr, 6, 0);
    return parse(status, answer);
}

Reply ServicesTest::get(const QString &path, const std::vector<std::string> &headers)
{
    int status = 0;
    std::string answer;
    m_client.get(m_services.url(path), status, answer, headers, nullptr, 6, 0);
    return parse(status, answer);
}

// Walks one login through its states: code issued, checked too early, scanned, accepted once,
// used, logged out. Each stage needs a value from an earlier one: scene_value leads to the token,
// and the token to the user's data.
void ServicesTest::loginFlow()
{
    const Reply code = post("/index.php/api/Login/wxCode", "{\n    \"sid\": 10\n}");
    QCOMPARE(code.body.value("code").type(), QJsonValue::Double);
    QCOMPARE(code.code(), 200);
    const QString scene = code.data().toObject().value("scene_value").toString();
    QVERIFY(!scene.isEmpty());
    QVERIFY(!code.data().toObject().value("qr_code_url").toString().isEmpty());

    // The same body is posted three times and only the service's state differs: refused before the
    // scan, accepted after it, refused again once used.
    const std::string check = ("{\"deviceCode\":\"x\",\"sid\":10,\"wechat_flag\":\"" + scene + "\"}").toStdString();
    const Reply notYet = post("/index.php/api/Login/loginCheck", check);
    QVERIFY(notYet.code() != 200);

    QVERIFY(m_services.scan(QString(), 77, QStringLiteral("小明"))); // the newest code
    const Reply done = post("/index.php/api/Login/loginCheck", check);
    QCOMPARE(done.code(), 200);
    const QString token = done.data().toObject().value("token").toString();
    QVERIFY(!token.isEmpty());
    QVERIFY(post("/index.php/api/Login/loginCheck", check).code() != 200); // a code logs in once

    // The program's header lines: no blank after the colon.
    const std::vector<std::string> tokenLines{"Content-Type:application/json", "Device-App-Version:1.0.1",
                                              "Token:" + token.toStdString(), "deviceCode:xQXMRDA"};
    const QJsonObject user = get("/index.php/api/User/user_info", tokenLines).data().toObject();
    QCOMPARE(user.value("id").toInt(), 77);
    QCOMPARE(user.value("username").toString(), QStringLiteral("小明"));
    const QString avatarUrl = user.value("headImg").toString();
    QVERIFY(avatarUrl.startsWith(m_services.base()));
    const QString avatar = m_work.filePath("avatar.png");
    // downloadToFile() returns 0 on success. The file must decode too, since an error page saved
    // to disk would give the same 0.
    QCOMPARE(downloadToFile(avatarUrl.toStdString(), avatar.toStdString()), 0);
    QVERIFY(!QImage(avatar).isNull());

    // This route gets the lower-case name with a blank after the colon, where user_info gets
    // "Token:" without one. Header names ignore case in HTTP, so the service has to read the token
    // from both forms.
    const Reply key = post("/index.php/api/User/ai_token", R"({"id":3})",
                           {"token: " + token.toStdString(), "Content-Type: application/json"});
    QCOMPARE(key.code(), 200);
    QVERIFY(!key.data().toObject().value("access_token").toString().isEmpty());

    int status = 0;
    std::string answer;
    m_client.del(m_services.url("/api/brovatic/auth/logout"), status, answer, tokenLines, nullptr, 6, 0);
    QCOMPARE(parse(status, answer).code(), 200);
    QVERIFY(get("/index.php/api/User/user_info", tokenLines).code() != 200);
}

void ServicesTest::tokenRequiredWhereGiven_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("user information") << "user_info";
    QTest::newRow("access key") << "ai_token";
    QTest::newRow("logout") << "logout";
}

// Each row sends an unknown token to one route. data() must be empty besides the code being wrong,
// so that no user information or key comes along with a refusal.
void ServicesTest::tokenRequiredWhereGiven()
{
    QFETCH(QString, request);
    const std::vector<std::string> lines{"Token:not-a-token", "token: not-a-token"};
    Reply reply;
    if (request == "user_info") {
        reply = get("/index.php/api/User/user_info", lines);
    } else if (request == "ai_token") {
        reply = post("/index.php/api/User/ai_token", R"({"id":3})", lines);
    } else {
        int status = 0;
        std::string answer;
        m_client.del(m_services.url("/api/brovatic/auth/logout"), status, answer, lines, nullptr, 6, 0);
        reply = parse(status, answer);
    }
    QCOMPARE(reply.status, 200); // failure shows in "code", as on the real service
    QVERIFY(reply.code() != 200);
    QVERIFY(reply.data().toObject().isEmpty());
}

// Seven records of user 5 and one of user 6 give the numbers checked below: 8 requests logged, a
// count of 7, pages of 5, 2 and 0, and a count of 6 after one delete. The restart then shows that
// this state was kept on disk.
void ServicesTest::recordsPagedAndKeptAcrossRestart()
{
    const QString token = loginOnStandIn(m_services, 5, "records");
    QVERIFY(!token.isEmpty());
    QList<int> ids;
    for (int i = 0; i < 7; ++i) {
        const QJsonObject record{{"answer", "A_B_"}, {"ask", QStringLiteral("pic%1_20250131140509").arg(i)},
                                 {"link", m_services.base() + "/images/x.png"}, {"typename", "png"}, {"uid", 5}};
        const Reply saved = post("//index.php/api/Pelvarin/addImageCaption",
                                 QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString(),
                                 {"Content-Type: application/json"});
        // The id comes back as text.
        QCOMPARE(saved.data().toObject().value("id").type(), QJsonValue::String);
        ids.append(saved.data().toObject().value("id").toString().toInt());
        QVERIFY(ids.last() > 0);
    }
    // Another user's record must not show in user 5's count. It also takes an id after ids.last(),
    // which the last check of this test relies on.
    post("//index.php/api/Pelvarin/addImageCaption", R"({"answer":"","ask":"other","link":"","typename":"png","uid":6})");
    QCOMPARE(m_services.log("//index.php/api/Pelvarin/addImageCaption").size(), 8);

    const auto page = [this](int number) {
        return post("/index.php/api/Pelvarin/getImageCaption",
                    QStringLiteral("{\"page\":%1,\"size\":5,\"uid\":5}").arg(number).toStdString(),
                    {"Content-Type: application/json"})
            .data().toObject();
    };
    QJsonObject first = page(1);
    QCOMPARE(first.value("count").toInt(), 7);
    QJsonArray list = first.value("list").toArray();
    QCOMPARE(list.size(), 5);
    // Newest first: the record saved last, pic6, heads page 1. Its id is a number here although
    // saving returned it as text.
    const QJsonObject newest = list.first().toObject();
    QCOMPARE(newest.value("id").type(), QJsonValue::Double);
    QCOMPARE(newest.value("id").toInt(), ids.last());
    QCOMPARE(newest.value("ask").toString(), QStringLiteral("pic6_20250131140509"));
    QCOMPARE(newest.value("answer").toString(), QStringLiteral("A_B_"));
    QCOMPARE(newest.value("typename").toString(), QStringLiteral("png"));
    QVERIFY(newest.value("link").toString().endsWith("/images/x.png"));
    QCOMPARE(page(2).value("list").toArray().size(), 2);
    QCOMPARE(page(3).value("list").toArray().size(), 0);

    QCOMPARE(post("/index.php/api/Pelvarin/delImageCaption",
                  QStringLiteral("{\"id\":%1,\"uid\":5}").arg(ids.first()).toStdString())
                 .code(),
             200);
    // The record exists but belongs to user 5, so the id alone must not be enough. The count of 6
    // after the restart confirms that this delete changed nothing.
    QVERIFY(post("/index.php/api/Pelvarin/delImageCaption",
                 QStringLiteral("{\"id\":%1,\"uid\":6}").arg(ids.at(1)).toStdString())
                .code() != 200); // not that user's record

    QVERIFY2(restart(), qPrintable(m_services.error()));
    first = page(1);
    QCOMPARE(first.value("count").toInt(), 6);
    QCOMPARE(first.value("list").toArray().first().toObject().value("id").toInt(), ids.last());
    // Logins survive too, and new records do not reuse ids.
    QCOMPARE(get("/index.php/api/User/user_info", {"Token:" + token.toStdString()}).code(), 200);
    const int next = post("//index.php/api/Pelvarin/addImageCaption",
                          R"({"answer":"","ask":"n","link":"","typename":"","uid":5})")
                         .data().toObject().value("id").toString().toInt();
    // If the loop got ids 1 to 7, user 6's record has at least 8, so a new one must be above 8,
    // that is above ids.last() + 1.
    QVERIFY(next > ids.last() + 1);
}

// Uploads a picture, then downloads it from the address in the answer. Comparing file bytes rather
// than pixels shows that the service keeps the upload as it is, without encoding it anew.
void ServicesTest::uploadedPictureIsServed()
{
    const QString picture = m_work.filePath("upload.png");
    QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(picture));
    int status = 0;
    std::string answer;
    m_client.uploadFiles(m_services.url("/index.php/api/Pelvarin/addImages"), {picture.toStdString()}, status, answer,
                         {}, nullptr, 30, 0);
    const QString url = parse(status, answer).data().toObject().value("imgurl").toString();
    QVERIFY(url.startsWith(m_services.base() + "/images/"));
    QVERIFY(url.endsWith(".png"));
    const QString copy = m_work.filePath("copy.png");
    QCOMPARE(downloadToFile(url.toStdString(), copy.toStdString()), 0);
    QCOMPARE(readFile(copy), readFile(picture));
}

// The form bodies start with "&" before the first key, and the service has to accept that. What
// decides is whether the keys are there: empty values pass, while the row without deviceAppVersion
// and xfToken is refused.
void ServicesTest::statistics_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("boot record") << "/index.php/api/index/bootRecord"
                                 << QByteArray("&sid=10&deviceCode=S-1-5-21-1-2-3QXMRDA&deviceAppVersion=1.0.1&xfToken=0")
                                 << true;
    QTest::newRow("scanning record") << "/index.php/api/index/scanningRecordLogin"
                                     << QByteArray("&uid=0&sid=10&deviceCode=S-1-5-21-1-2-3QXMRDA&type=1&channelNo=c1"
                                                   "&scanStartTime=2025-01-31_14:05:09&scanEndTime=2025-01-31_14:05:10"
                                                   "&scanNum=3")
                                     << true;
    QTest::newRow("empty values") << "/index.php/api/index/bootRecord"
                                  << QByteArray("&sid=10&deviceCode=&deviceAppVersion=&xfToken=0") << true;
    QTest::newRow("keys missing") << "/index.php/api/index/bootRecord" << QByteArray("&sid=10&deviceCode=x") << false;
    QTest::newRow("JSON instead of the form") << "/index.php/api/index/scanningRecordLogin"
                                              << QByteArray(R"({"uid":0,"sid":10})") << false;
}

void ServicesTest::statistics()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    const Reply reply = post(path, body.toStdString(), {"Content-Type: application/x-www-form-urlencoded"});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.code() == 200, accepted);
    // first() is this row's request because init() emptied the log, although several rows post to
    // the same path. The body must be logged byte for byte, accepted or not.
    QCOMPARE(m_services.log(path).first().toObject().value("body").toString().toUtf8(), body);
}

// Reads the two version folders made by initTestCase(). The highest id is the current version, and
// newerVersion lists the ids above the given one in rising order: 2 and 3 for 1, nothing for 3,
// and a refusal for abc.
void ServicesTest::updates()
{
    const QJsonObject newest = get("/index.php/api/Sys/appVersion?sid=10&clientType=1").data().toObject();
    QCOMPARE(newest.value("id").toInt(), 3);
    QCOMPARE(newest.value("version").toString(), QStringLiteral("1.0.3"));
    QCOMPARE(newest.value("versionDesc").toString(), QStringLiteral("修复"));

    const QJsonArray newer = get("/index.php/api/Sys/newerVersion?appVersionId=1").data().toArray();
    QCOMPARE(newer.size(), 2);
    QCOMPARE(newer.at(0).toObject().value("id").toInt(), 2);
    QCOMPARE(newer.at(1).toObject().value("id").toInt(), 3);
    QCOMPARE(get("/index.php/api/Sys/newerVersion?appVersionId=3").data().toArray().size(), 0);
    QVERIFY(get("/index.php/api/Sys/newerVersion?appVersionId=abc").code() != 200);

    const QJsonArray files = get("/index.php/api/Sys/appFiles?appVersionId=3").data().toArray();
    QCOMPARE(files.size(), 2);
    const QJsonObject program = files.at(0).toObject();
    QCOMPARE(program.value("installPath").toString(), QStringLiteral("/Varotesk"));
    QCOMPARE(program.value("closeProcess").toString(), QStringLiteral("Varotesk"));
    QCOMPARE(program.value("startProcess").toString(), QStringLiteral("/Varotesk"));
    QCOMPARE(program.value("openCommand").toString(), QStringLiteral("--updated"));
    const QJsonObject plugin = files.at(1).toObject();
    QCOMPARE(plugin.value("installPath").toString(), QStringLiteral("/plugins/a b.so"));
    QCOMPARE(plugin.value("closeProcess").toString(), QString());
    // Both downloads go to the same target. "new program" has 11 bytes and "plugin" 6, so the
    // second comparison also fails if the file is not cut to its new length.
    for (const QJsonValue &file : files) {
        const QString url = file.toObject().value("downloadUrl").toString();
        QVERIFY(url.startsWith(m_services.base() + "/updates/3/"));
        const QString target = m_work.filePath("downloaded");
        QCOMPARE(downloadToFile(url.toStdString(), target.toStdString()), 0);
        QCOMPARE(readFile(target),
                 readFile(m_options.updatesFolder + "/3/files" + file.toObject().value("installPath").toString()));
    }
    QVERIFY(get("/index.php/api/Sys/appFiles?appVersionId=9").code() != 200);
    QVERIFY(get("/index.php/api/Sys/appVersion?sid=11&clientType=1").code() != 200);
}

// Tries three ways out of the files folder: plain "..", the same percent-encoded as %2e%2e, and a
// step to version.json, a real file in the version folder that is not offered for download.
void ServicesTest::updateFilesStayInTheirFolder()
{
    for (const QString &path : {QStringLiteral("/updates/3/../../secret.txt"), QStringLiteral("/updates/3/%2e%2e/%2e%2e/secret.txt"),
                                QStringLiteral("/updates/3/files/../version.json")}) {
        int status = 0;
        std::string answer;
        m_client.get(m_services.url(path), status, answer, {}, nullptr, 6, 0);
        QVERIFY2(status != 200, qPrintable(path));
        QVERIFY(QString::fromStdString(answer).indexOf("outside") < 0);
    }
}

// The form values go out raw, with blanks, a comma, slashes and Chinese text, and token is empty.
// The service must still give out a token.
void ServicesTest::renewHandsOutToken()
{
    const Reply reply = post("/index.php/api/index/renew",
                             "device_code=S-1-5-21-1-2-3KWEZ&mac=AA:BB:CC:DD:EE:FF,&system_info=Debian GNU/Linux 12 64位"
                             "&device_model=CPU&version=1.0.2/1.0.3&token=",
                             {"Content-Type: application/x-www-form-urlencoded"});
    QCOMPARE(reply.code(), 200);
    QVERIFY(!reply.data().toObject().value("token").toString().isEmpty());
}

// Follows the key from ai_token to its use as Bearer key. This image route answers differently
// from the login routes: data is an array, and a refusal is a real HTTP 401 instead of a code
// under status 200.
void ServicesTest::generation()
{
    const QString token = loginOnStandIn(m_services, 9, "gen");
    const QString key = post("/index.php/api/User/ai_token", R"({"id":3})",
                             {"token: " + token.toStdString(), "Content-Type: application/json"})
                            .data().toObject().value("access_token").toString();
    QVERIFY(!key.isEmpty());
    const std::string body = R"({"guidance_scale":2.5,"model":"doubao-seedream-3-0-t2i-250415","prompt":"一只猫",)"
                             R"("response_format":"url","seed":-1,"size":"864x1152","watermark":false})";
    const Reply made = post("/api/v3/images/generations", body,
                            {"Authorization: Bearer " + key.toStdString(), "Content-Type: application/json"});
    QCOMPARE(made.status, 200);
    const QString url = made.data().toArray().at(0).toObject().value("url").toString();
    QVERIFY(url.startsWith(m_services.base()));
    const QString picture = m_work.filePath("generated");
    QCOMPARE(downloadToFile(url.toStdString(), picture.toStdString()), 0);
    // The saved file has no extension, so fromData() recognises the format from the bytes.
    // "864x1152" in the request must come back as width 864 and height 1152.
    QCOMPARE(QImage::fromData(readFile(picture)).size(), QSize(864, 1152));

    const Reply refused = post("/api/v3/images/generations", body,
                               {"Authorization: Bearer ", "Content-Type: application/json"});
    QCOMPARE(refused.status, 401);
    QVERIFY(refused.data().toArray().isEmpty());
}

// Each refusal row differs from an accepted request in one respect, and its text names the check
// that must catch it. Another message would mean that a different check fired first.
void ServicesTest::vision_data()
{
    QTest::addColumn<QString>("picture");    // "noise" (a megabyte of form), "small", "none"
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<int>("signedAgo");      // seconds before now the client's clock read
    QTest::addColumn<int>("serviceOffset");  // the stand-in's clock offset, seconds
    QTest::addColumn<QString>("change");     // what is done to the signed request
    QTest::addColumn<QString>("refusal");    // empty: poems come back

    const QByteArray good(kSecret);
    QTest::newRow("signed picture, a megabyte of form") << "noise" << good << 0 << 0 << "" << "";
    // These 840 seconds are accepted and the 960 of a row below are not, so the tolerance lies
    // between them.
    QTest::newRow("signed 14 minutes ago") << "small" << good << 14 * 60 << 0 << "" << "";
    QTest::newRow("empty picture") << "none" << good << 0 << 0 << "" << "image decode error";
    QTest::newRow("wrong secret") << "small" << QByteArray("wrong") << 0 << 0 << "" << "signature mismatch";
    QTest::newRow("X-Date 25 years old") << "small" << good << 25 * 365 * 86400 << 0 << "" << "too far";
    QTest::newRow("X-Date 16 minutes old") << "small" << good << 16 * 60 << 0 << "" << "too far";
    QTest::newRow("stand-in clock an hour ahead") << "small" << good << 0 << 3600 << "" << "too far";
    QTest::newRow("X-Date not yyyyMMddTHHmmssZ") << "small" << good << 0 << 0 << "x-date form" << "malformed X-Date";
    QTest::newRow("body changed after signing") << "small" << good << 0 << 0 << "body" << "body hash mismatch";
    QTest::newRow("raw / in the Base64 value") << "small" << good << 0 << 0 << "raw slash" << "not form-encoded";
}

// Builds the picture, signs the form and sends it, with the row's change made before signing (raw
// slash) or after it (X-Date, body). This order decides which check applies: a change before
// signing leaves the signature right, one after it no longer matches what was signed.
void ServicesTest::vision()
{
    QFETCH(QString, picture);
    QFETCH(QByteArray, secret);
    QFETCH(int, signedAgo);
    QFETCH(int, serviceOffset);
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    QByteArray png;
    if (picture != "none") {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Noise does not compress: the form body ends up far beyond small-form limits.
        QImage image(picture == "noise" ? 600 : 40, picture == "noise" ? 400 : 30, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate());
        image.save(&buffer, "PNG");
    }
    QVERIFY(m_services.setVisionClockOffset(serviceOffset));
    const QString base64 = QString::fromLatin1(png.toBase64());
    QByteArray body = ImageAndWordThread::toFormUrlEncoded(QJsonObject{{"image_base64", base64}}).toUtf8();
    if (change == "raw slash") {
        // Properly signed, but not form-encoded: the value's "/" went out raw.
        body = "image_base64=" + QUrl::toPercentEncoding(base64, "/");
        // Without a slash in this picture's Base64 text the row would send a proper form and test
        // nothing.
        QVERIFY(body.contains('/'));
    }
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_services.port());
    const ImageAndWordThread::SignedRequest request = ImageAndWordThread::signRequest(
        host, body, kAccessKeyId, secret, QDateTime::currentDateTimeUtc().addSecs(-signedAgo));
    std::vector<std::string> lines = request.headerLines;
    // Qt::ISODate writes 2025-01-31T14:05:09Z where the compact form is 20250131T140509Z. rfind()
    // with position 0 tests for the prefix alone. The line no longer matches what was signed
    // either, so the expected message shows that the date's form is checked before the signature.
    if (change == "x-date form") {
        for (std::string &line : lines) {
            if (line.rfind("X-Date: ", 0) == 0)
                line = "X-Date: " + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        }
    }
    // Swaps one character near the end for a different one: A becomes B, anything else becomes A.
    // The length stays the same, so the hash has to show the change.
    if (change == "body")
        body.replace(body.size() - 4, 1, body.at(body.size() - 4) == 'A' ? "B" : "A");

    int status = 0;
    std::string answer;
    m_client.postWithTimeout("https://" + host.toStdString() + "/?Action=PoemMaterial&Version=2020-08-26",
                             body.toStdString(), status, answer, lines, 6);
    QVERIFY(picture != "noise" || body.size() > 512 * 1024);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    QVERIFY2(!reply.isEmpty(), qPrintable(QString::number(status) + " " + QString::fromStdString(answer)));
    const QJsonArray poems = reply.value("data").toObject().value("poems").toArray();
    if (refusal.isEmpty()) {
        QCOMPARE(status, 200);
        QVERIFY(!poems.isEmpty());
        for (const QJsonValue &line : poems)
            QVERIFY(!line.toString().isEmpty());
    } else {
        QVERIFY(status != 200);
        QVERIFY(!reply.contains("data"));
        QVERIFY2(reply.value("message").toString().contains(refusal), qPrintable(reply.value("message").toString()));
    }
}

// An empty poems list and a missing member are separate answers, yet both look empty after
// toArray(). hasPoems tells them apart.
void ServicesTest::visionPoemsAsScripted_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("poems");
    QTest::addColumn<bool>("hasPoems");
    QTest::newRow("two given lines") << "given" << QStringList{"A", "B"} << true;
    QTest::newRow("no lines") << "given" << QStringList() << true;
    QTest::newRow("no poems member") << "missing" << QStringList() << false;
}

void ServicesTest::visionPoemsAsScripted()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, poems);
    QFETCH(bool, hasPoems);
    QVERIFY(mode == "given" ? m_services.setPoems(poems) : m_services.setPoemsMissing());

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(20, 20, QImage::Format_RGB32).save(&buffer, "PNG");
    const QByteArray body =
        ImageAndWordThread::toFormUrlEncoded(QJsonObject{{"image_base64", QString::fromLatin1(png.toBase64())}})
            .toUtf8();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_services.port());
    // Signed at the current time, since the service refuses an X-Date too far from its clock.
    const auto request =
        ImageAndWordThread::signRequest(host, body, kAccessKeyId, kSecret, QDateTime::currentDateTimeUtc());
    int status = 0;
    std::string answer;
    m_client.postWithTimeout("https://" + host.toStdString() + "/?Action=PoemMaterial&Version=2020-08-26",
                             body.toStdString(), status, answer, request.headerLines, 6);
    const QJsonObject data =
        QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("data").toObject();
    QCOMPARE(status, 200);
    QCOMPARE(data.contains("poems"), hasPoems);
    QStringList got;
    for (const QJsonValue &line : data.value("poems").toArray())
        got << line.toString();
    QCOMPARE(got, poems);
}

// received is compared in full for plain requests and the cut download, but only searched for in
// the 404 and redirect pages. status applies to the user_info rows; the download rows check
// transferFails instead.
void ServicesTest::scriptedAnswersReachLibcurl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("transferFails");
    QTest::addColumn<QByteArray>("received");

    const QString info = "/index.php/api/User/user_info";
    const QString file = "/updates/3/Varotesk";
    QTest::newRow("not JSON") << "answer" << info << QByteArray("<html>busy</html>") << 200 << false
                              << QByteArray("<html>busy</html>");
    QTest::newRow("empty body") << "answer" << info << QByteArray() << 200 << false << QByteArray();
    QTest::newRow("code as text") << "answer" << info << QByteArray(R"({"code":"200"})") << 200 << false
                                  << QByteArray(R"({"code":"200"})");
    QTest::newRow("no data") << "answer" << info << QByteArray(R"({"code":200})") << 200 << false
                             << QByteArray(R"({"code":200})");
    QTest::newRow("error status") << "answer" << info << QByteArray(R"({"code":500})") << 500 << false
                                  << QByteArray(R"({"code":500})");
    QTest::newRow("stall past the time-out") << "stall" << info << QByteArray() << 0 << false << QByteArray();
    QTest::newRow("dropped connection") << "drop" << info << QByteArray() << 0 << false << QByteArray();
    // Half of the 11 bytes of "new program" is 5, so "new p" is what must be on disk when the
    // connection ends.
    QTest::newRow("download cut half-way") << "cut" << file << QByteArray() << 0 << true
                                           << QByteArray("new program").left(5);
    // A 404 page is a completed transfer: downloadToFile() returns 0 and the page itself lands in
    // the file, so the result alone does not prove that the right file arrived.
    QTest::newRow("download 404 page") << "notfound" << file << QByteArray() << 0 << false
                                       << QByteArray("<title>404 Not Found</title>");
    QTest::newRow("download redirect, not followed") << "redirect" << file << QByteArray() << 0 << false
                                                     << QByteArray("<title>302 Found</title>");
}

// Queues one scripted answer, makes one request, then checks both ends: what the client received
// and what the service logged. Downloads and plain requests take separate branches because they
// report failure differently, by return value or by a status of 0.
void ServicesTest::scriptedAnswersReachLibcurl()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, transferFails);
    QFETCH(QByteArray, received);

    if (kind == "answer")
        QVERIFY(m_services.answer(path, status, body, body.startsWith('{') ? "application/json" : "text/html"));
    else if (kind == "stall")
        QVERIFY(m_services.stall(path, 2500));
    else if (kind == "drop")
        QVERIFY(m_services.dropConnection(path));
    else if (kind == "cut")
        QVERIFY(m_services.cutDownload(path));
    else if (kind == "notfound")
        QVERIFY(m_services.notFoundPage(path));
    else
        QVERIFY(m_services.redirect(path, m_services.base() + "/elsewhere"));

    if (path.startsWith("/updates/")) {
        const QString target = m_work.filePath("scripted-download");
        // The rows share m_work, so a file left by an earlier row could otherwise pass for this
        // one's.
        QFile::remove(target);
        const int result = downloadToFile(m_services.url(path), target.toStdString());
        QCOMPARE(result != 0, transferFails);
        const QByteArray bytes = readFile(target);
        if (kind == "cut")
            QCOMPARE(bytes, received);
        else
            QVERIFY2(bytes.contains(received), bytes.constData());
        QCOMPARE(m_services.log(path).size(), 1); // a redirect is not followed
        if (kind == "redirect")
            QVERIFY(m_services.log().last().toObject().value("status").toInt() == 302);
    } else {
        // Starts at -1 so that an expected 0 must have been written by get() and is not just the
        // initial value.
        int gotStatus = -1;
        std::string answer;
        m_client.get(m_services.url(path), gotStatus, answer, {}, nullptr, 1, 0);
        QCOMPARE(gotStatus, status);
        QCOMPARE(QByteArray::fromStdString(answer), received);
    }
    // The request did reach the stand-in, which says what it did with it.
    QTRY_COMPARE_WITH_TIMEOUT(m_services.log(path).size(), 1, 5000); // a stall is logged once it ends
    // The 404 and redirect pages are logged as "answer", the other kinds under their own names.
    const QString expectedKind = kind == "notfound" || kind == "redirect" ? "answer" : kind;
    QTRY_COMPARE(m_services.log(path).first().toObject().value("scripted").toString(), expectedKind);
    // The script is used up: the route answers as itself again.
    QVERIFY(get("/index.php/api/User/user_info").body.value("code").toInt() == 401);
}

// Answers queued for one path are used up in turn, the second one twice because of its last
// argument. Four requests thus see first, second, second and then the route's own JSON, which
// left(6) cuts to {"code. The requests carry a query string that the scripted path lacks, and
// still match.
void ServicesTest::scriptedAnswersQueueInOrder()
{
    const QString path = "/index.php/api/Sys/appVersion";
    QVERIFY(m_services.answer(path, 200, "first", "text/plain"));
    QVERIFY(m_services.answer(path, 200, "second", "text/plain", 2));
    QVERIFY(m_services.answer("/index.php/api/Sys/newerVersion", 200, "other route", "text/plain"));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        int status = 0;
        std::string answer;
        m_client.get(m_services.url(path + "?sid=10&clientType=1"), status, answer, {}, nullptr, 6, 0);
        seen << QString::fromStdString(answer).left(6);
    }
    QCOMPARE(seen, (QStringList{"first", "second", "second", "{\"code"}));
    // Unknown kinds and missing paths are refused, not queued.
    QVERIFY(!m_services.answer(path, 99, "x"));
    m_services.reset();
    // The answer queued for newerVersion was not fetched before. Had reset() kept it, "other
    // route" would parse to an empty body with code 0.
    QCOMPARE(get("/index.php/api/Sys/newerVersion?appVersionId=1").code(), 200);
}

// Each switch changes one member of otherwise normal answers and lasts until reset(). User 41
// appears in no other test here, so the counts are exact.
void ServicesTest::switchesBendAnswers()
{
    QVERIFY(m_services.setRecordIdAsNumber(true));
    const Reply saved = post("//index.php/api/Pelvarin/addImageCaption",
                             R"({"answer":"","ask":"a","link":"","typename":"png","uid":41})");
    QCOMPARE(saved.data().toObject().value("id").type(), QJsonValue::Double);

    QVERIFY(m_services.setListCount(12));
    const QJsonObject page =
        post("/index.php/api/Pelvarin/getImageCaption", R"({"page":1,"size":5,"uid":41})").data().toObject();
    // The switch changes only the reported count; the list still holds the one record saved above.
    QCOMPARE(page.value("count").toInt(), 12);
    QCOMPARE(page.value("list").toArray().size(), 1);

    QVERIFY(m_services.setAvatarUrl("https://elsewhere.invalid/a.png"));
    const QString token = loginOnStandIn(m_services, 41, "switches");
    QCOMPARE(get("/index.php/api/User/user_info", {"Token:" + token.toStdString()})
                 .data().toObject().value("headImg").toString(),
             QStringLiteral("https://elsewhere.invalid/a.png"));

    m_services.reset();
    const Reply again = post("//index.php/api/Pelvarin/addImageCaption",
                             R"({"answer":"","ask":"b","link":"","typename":"png","uid":41})");
    QCOMPARE(again.data().toObject().value("id").type(), QJsonValue::String);
    // These are records "a" and "b": reset() restored the real count but kept the record saved
    // before it.
    QCOMPARE(post("/index.php/api/Pelvarin/getImageCaption", R"({"page":1,"size":5,"uid":41})")
                 .data().toObject().value("count").toInt(),
             2);
}

// The same key and body are posted twice. The first request uses the key up, so the second must
// get 401 without any data.
void ServicesTest::singleUseAccessKeys()
{
    QVERIFY(m_services.setSingleUseAiKeys(true));
    const QString token = loginOnStandIn(m_services, 12, "keys");
    const QString key = post("/index.php/api/User/ai_token", R"({"id":3})",
                             {"token: " + token.toStdString(), "Content-Type: application/json"})
                            .data().toObject().value("access_token").toString();
    const std::string body = R"({"guidance_scale":2.5,"model":"m","prompt":"p","response_format":"url",)"
                             R"("seed":-1,"size":"64x64","watermark":false})";
    const std::vector<std::string> lines{"Authorization: Bearer " + key.toStdString(), "Content-Type: application/json"};
    QCOMPARE(post("/api/v3/images/generations", body, lines).status, 200);
    const Reply second = post("/api/v3/images/generations", body, lines);
    QCOMPARE(second.status, 401);
    QVERIFY(!second.body.contains("data"));
}

// Adds versions at run time instead of through the updates folder, follows them from appVersion to
// the downloaded bytes, then checks addresses the client has to refuse. The reset() at the end
// must bring back version 3 from the folder.
void ServicesTest::updateScenarioServedEndToEnd()
{
    QVERIFY(m_services.addVersion(20, "2.0.0", "第一版"));
    QVERIFY(m_services.addVersion(21, "2.1.0", "修复\n第二行"));
    const QByteArray program = randomBytes(300000, 7);
    // The braces give install path, content, closeProcess, startProcess and openCommand in that
    // order. addUpdateFile() returns the download address, or empty text if it fails, as for
    // version 99 below.
    QVERIFY(!m_services.addUpdateFile(20, {"/Varotesk", program, "Varotesk", "/Varotesk", "--updated"}).isEmpty());
    QVERIFY(!m_services.addUpdateFile(21, {"/plugins/a b.so", "plugin"}).isEmpty());
    QVERIFY(!m_services.addUpdateFile(21, {"/share/readme.txt", QByteArray()}).isEmpty());
    QVERIFY(m_services.addUpdateFile(99, {"/x", "x"}).isEmpty()); // no such version

    const QJsonObject newest = get("/index.php/api/Sys/appVersion?sid=10&clientType=1").data().toObject();
    QCOMPARE(newest.value("id").toInt(), 21);
    QCOMPARE(newest.value("version").toString(), QStringLiteral("2.1.0"));
    QCOMPARE(newest.value("versionDesc").toString(), QStringLiteral("修复\n第二行"));
    const QJsonArray newer = get("/index.php/api/Sys/newerVersion?appVersionId=3").data().toArray();
    QCOMPARE(newer.size(), 2);
    QCOMPARE(newer.at(0).toObject().value("id").toInt(), 20);

    // Keyed by install path, so the loop does not depend on the order in which files are listed.
    QMap<QString, QByteArray> expected{{"/Varotesk", program}, {"/plugins/a b.so", "plugin"}, {"/share/readme.txt", ""}};
    int seen = 0;
    for (const int id : {20, 21}) {
        for (const QJsonValue &value : get(QStringLiteral("/index.php/api/Sys/appFiles?appVersionId=%1").arg(id))
                                           .data().toArray()) {
            const QJsonObject file = value.toObject();
            const QString url = file.value("downloadUrl").toString();
            QVERIFY(url.startsWith(m_services.base() + "/scenario/"));
            if (file.value("installPath") == "/Varotesk") {
                QCOMPARE(file.value("closeProcess").toString(), QStringLiteral("Varotesk"));
                QCOMPARE(file.value("startProcess").toString(), QStringLiteral("/Varotesk"));
                QCOMPARE(file.value("openCommand").toString(), QStringLiteral("--updated"));
            }
            const QString target = m_work.filePath(QStringLiteral("scenario-%1").arg(seen++));
            QCOMPARE(downloadToFile(url.toStdString(), target.toStdString()), 0);
            QCOMPARE(readFile(target), expected.value(file.value("installPath").toString()));
        }
    }
    // Without this count, empty lists would skip the checks in the loop and go unnoticed.
    QCOMPARE(seen, 3);

    // Addresses the refusal tests need: plain http, a certificate nobody trusts, any text.
    ServicesProcess::UpdateFile plain{"/plain", "p"};
    plain.listener = ServicesProcess::Listener::PlainHttp;
    // The address ends in version and position: the program was file 0 of version 20, so this one
    // is 1.
    const QString plainUrl = m_services.addUpdateFile(20, plain);
    QCOMPARE(plainUrl, QStringLiteral("http://127.0.0.1:%1/scenario/20/1").arg(m_services.plainPort()));
    ServicesProcess::UpdateFile wrong{"/wrong", "w"};
    wrong.listener = ServicesProcess::Listener::WrongCertificate;
    const QString wrongUrl = m_services.addUpdateFile(20, wrong);
    QVERIFY(wrongUrl.startsWith(QStringLiteral("https://127.0.0.1:%1/").arg(m_services.wrongCertificatePort())));
    // Both downloads must fail in the client: one certificate comes from the other CA, and the
    // other address is not https.
    QVERIFY(downloadToFile(wrongUrl.toStdString(), m_work.filePath("wrong").toStdString()) != 0);
    QVERIFY(downloadToFile(plainUrl.toStdString(), m_work.filePath("plain").toStdString()) != 0);
    ServicesProcess::UpdateFile given{"/given", "g"};
    given.urlGiven = true;
    given.downloadUrl = "ftp://127.0.0.1/given";
    // A given address is passed on unchanged, both in the return value and in appFiles, where
    // last() finds it as the file added last.
    QCOMPARE(m_services.addUpdateFile(20, given), given.downloadUrl);
    QCOMPARE(get("/index.php/api/Sys/appFiles?appVersionId=20").data().toArray().last().toObject()
                 .value("downloadUrl").toString(),
             given.downloadUrl);

    // Served only where asked: the plain listener does answer a client that accepts http.
    int status = 0;
    std::string answer;
    // A bare libcurl handle without the settings of downloadToFile(). Its success shows that the
    // same address failed above because the client refused it, not because the listener was dead.
    CURL *curl = curl_easy_init();
    QVERIFY(curl);
    const QByteArray plainAddress = plainUrl.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, plainAddress.constData());
    // The plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt() needs. Returning size * count tells libcurl that all bytes were taken; a
    // smaller number would end the transfer with an error.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *target) {
        static_cast<std::string *>(target)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    QCOMPARE(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    Q_UNUSED(status)
    QCOMPARE(answer, std::string("p"));

    m_services.reset();
    QCOMPARE(get("/index.php/api/Sys/appVersion?sid=10&clientType=1").data().toObject().value("id").toInt(), 3);
}

// Runs without a GUI application, which QImage does not need. The include below brings in the
// meta-object code, needed here because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ServicesTest)
#include "tst_services.moc"
