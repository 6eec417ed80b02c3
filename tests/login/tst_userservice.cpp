/*
 * Checks what the user-service client q_http sends and what it makes of the answers. The first
 * test records raw requests with a TLS server of its own, down to the order of the header lines;
 * the later ones talk to the local services and read their request log. Outcomes are judged by the
 * returned object, by sessionToken and by the captured debug lines, which must not show a token.
 * The client keeps its header list between calls, so a token taken over in one test still shapes
 * the requests of the next.
 */
#include "devicecode.h"
#include "loginfixture.h"
#include "q_http.h"
#include "rawtlsserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

using RegistryValues = QMap<QString, QString>;

namespace {
const QString kWxCode = QStringLiteral("/index.php/api/Login/wxCode");
const QString kLoginCheck = QStringLiteral("/index.php/api/Login/loginCheck");
const QString kUserInfo = QStringLiteral("/index.php/api/User/user_info");
const QString kLogout = QStringLiteral("/api/brovatic/auth/logout");

struct WireRequest
{
    QString requestLine;
    QStringList serviceLines; // the header lines this client adds, in the order sent
};

// The request line and the client's own header lines of one request as it arrived.
WireRequest onTheWire(const QByteArray &raw)
{
    // Written in lower case to match the lowered names below. Headers that the HTTP layer adds by
    // itself, such as Host, are passed over.
    static const QStringList own{"content-type", "device-app-version", "channelno", "token", "devicecode"};
    const int headEnd = raw.indexOf("\r\n\r\n");
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off
    // below.
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    WireRequest request;
    request.requestLine = QString::fromUtf8(lines.value(0)).trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        // The name is the part before the first colon, so "Token:tok-first" is looked up as
        // "token".
        if (own.contains(line.section(':', 0, 0).trimmed().toLower()))
            request.serviceLines << line;
    }
    return request;
}

// There is no space after the colon, just as the client sends it. The comparison relies on
// makeDeviceCode giving the same value at every call.
QString deviceLine()
{
    return QStringLiteral("deviceCode:") + QString::fromStdWString(makeDeviceCode());
}

// The log keeps the body as text, so it is parsed once more here; a body that is not JSON gives an
// empty object.
QJsonObject loggedBody(const QJsonObject &entry)
{
    return QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
}

// A parsed QJsonObject sorts its keys, so the order sent can only be read from the text. A quoted
// string followed by a colon counts as a key: {"sid":10,"xfToken":""} gives sid, then xfToken.
QStringList keysInWireOrder(const QString &body)
{
    QStringList keys;
    static const QRegularExpression key(QStringLiteral("\"([^\"]+)\"\\s*:"));
    for (auto it = key.globalMatch(body); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

// Each logged header is a pair of name and value. The first match counts, and names are compared
// without regard to case as HTTP requires. A missing header and an empty one both give an empty
// string.
QString headerValue(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &header : entry.value("headers").toArray()) {
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toArray().at(1).toString();
    }
    return QString();
}

// Tells a header that was not sent from one sent with an empty value, which headerValue cannot do.
bool headerSent(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &header : entry.value("headers").toArray()) {
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

// One client object lives per process and userInfo changes it for good: the slots run
// in the order declared, and the header lifecycle comes first.
class UserServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void headerLifecycleOnTheWire();
    void requestsRunOneAtATime();
    void serviceReply_data();
    void serviceReply();
    void loginCheckBody_data();
    void loginCheckBody();
    void loginCheckSuccessSetsToken();
    void userInfoAndLogoutCarryTheToken();

private:
    LoginStandIn m_standIn;
    std::unique_ptr<DebugLines> m_debug;
};

void UserServiceTest::initTestCase()
{
    // No DisplayVersion at construction: its header line must then stay off the wire.
    m_debug = std::make_unique<DebugLines>("varotesk.online");
    // start writes the registry before it first touches q_http::instance(), so the client is
    // constructed with channelID as its only value.
    QVERIFY2(m_standIn.start({{"channelID", "ch-7"}}), qPrintable(m_standIn.error()));
}

void UserServiceTest::init()
{
    m_standIn.services().reset();
    m_debug->clear();
    // The header test points the client at its own server, so the address is set back before every
    // test.
    q_http::instance().userServiceBase = m_standIn.services().base().toStdString();
}

void UserServiceTest::headerLifecycleOnTheWire()
{
    RawTlsServer raw;
    QVERIFY(raw.start(m_standIn.certs().server().cert, m_standIn.certs().server().key));
    q_http &client = q_http::instance();
    client.userServiceBase = QStringLiteral("https://127.0.0.1:%1").arg(raw.port()).toStdString();
    const QString content = QStringLiteral("Content-Type:application/json");

    // Setting the global alone changes nothing on the wire: the header list takes the token over
    // only in userInfo. The first three requests therefore still carry channelNo, the fourth to
    // seventh carry tok-first, and tok-second appears with the next userInfo.
    sessionToken = "tok-first";
    client.wxCode();
    client.loginCheck(QStringLiteral("scene-1"));
    client.logout();
    client.userInfo();
    client.wxCode();
    client.loginCheck(QStringLiteral("scene-1"));
    client.logout();
    sessionToken = "tok-second";
    client.userInfo();
    client.logout();
    sessionToken.clear();
    client.userInfo();

    const QList<QByteArray> requests = raw.requests();
    // Ten calls made ten requests, so none was repeated and request i belongs to call i.
    QCOMPARE(requests.size(), 10);
    // The token line replaces the channel line at the same position and is not added to it, so
    // both sets have three lines.
    const QStringList channelLines{content, "channelNo:ch-7", deviceLine()};
    const QStringList firstToken{content, "Token:tok-first", deviceLine()};
    const QStringList secondToken{content, "Token:tok-second", deviceLine()};
    const QList<QPair<QString, QStringList>> expected{
        {"POST " + kWxCode, channelLines},          {"POST " + kLoginCheck, channelLines},
        {"DELETE " + kLogout, channelLines},         {"GET " + kUserInfo, firstToken},
        {"POST " + kWxCode, firstToken},             {"POST " + kLoginCheck, firstToken},
        {"DELETE " + kLogout, firstToken},           {"GET " + kUserInfo, secondToken},
        {"DELETE " + kLogout, secondToken},
        // An empty token makes an empty line, which goes nowhere.
        {"GET " + kUserInfo, QStringList{content, deviceLine()}}};
    for (int i = 0; i < requests.size(); ++i) {
        const WireRequest request = onTheWire(requests[i]);
        QCOMPARE(request.requestLine, expected[i].first + " HTTP/1.1");
        QCOMPARE(request.serviceLines, expected[i].second);
    }
    // The list keeps its four entries throughout, although only two lines were sent last: the
    // entry for the missing DisplayVersion and the empty token stay off the wire.
    QCOMPARE(client.commonHeaders.size(), size_t(4));
    QCOMPARE(client.commonHeaders[2], std::string("Token:"));

    // Every answer ("seen") failed, each with one line (a scan check with two), and no
    // line shows a token.
    const QStringList lines = m_debug->take();
    // Ten requests with one line each, plus one more for each of the two scan checks, make 12.
    QCOMPARE(lines.size(), 12);
    for (const QString &line : lines) {
        QVERIFY2(!line.contains("tok-first") && !line.contains("tok-second"), qPrintable(line));
        QVERIFY2(!line.contains("Token"), qPrintable(line));
    }
    QVERIFY(lines.first().startsWith(QString::fromStdString(client.userServiceBase) + kWxCode + " seen"));
}

void UserServiceTest::requestsRunOneAtATime()
{
    // wxCode stalls on a pool thread; a scan check started meanwhile waits for it.
    QVERIFY(m_standIn.services().stall(kWxCode, 3000));
    QFuture<QJsonObject> code = QtConcurrent::run([] { return q_http::instance().wxCode(); });
    // Long enough for wxCode to occupy the client, and short enough to leave about two seconds of
    // the stall for the scan check to wait out.
    QTest::qWait(1000);
    QVERIFY(code.isRunning());
    q_http::instance().loginCheck(QStringLiteral("scene-none"));
    // loginCheck has just returned. Had it run beside the stalled request, the future would still
    // be running at this point.
    QVERIFY(code.isFinished());
    QVERIFY(!code.result().isEmpty());

    const QJsonArray log = m_standIn.services().log();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).toObject().value("path").toString(), kWxCode);
    QCOMPARE(log.at(1).toObject().value("path").toString(), kLoginCheck);
}

void UserServiceTest::serviceReply_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("success");

    const QByteArray json = "application/json";
    // The token is there to be searched for: failed answers are logged, and this text must not
    // appear in the line.
    const QByteArray withData = R"({"code":200,"data":{"scene_value":"s-1","token":"tok-in-answer"}})";
    const QByteArray textCode = R"({"code":"200","data":{"scene_value":"s-1","token":"tok-in-answer"}})";
    const QByteArray noCode = R"({"data":{"scene_value":"s-1","token":"tok-in-answer"}})";
    const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    for (const QString &path : {kWxCode, kUserInfo}) {
        // Takes the last part of the path, "wxCode" or "user_info", to tell the rows apart in the
        // test output.
        const QString name = path.section('/', -1);
        QTest::addRow("%s: code 200 with data", qPrintable(name)) << path << 200 << withData << json << true;
        // Success depends on the numeric code 200 in the body and not on the HTTP status. This row
        // passes with status 500, while the next two fail with status 200 because the code is text
        // or missing.
        QTest::addRow("%s: code 200 on an HTTP error", qPrintable(name)) << path << 500 << withData << json << true;
        QTest::addRow("%s: \"200\" as text", qPrintable(name)) << path << 200 << textCode << json << false;
        QTest::addRow("%s: no code", qPrintable(name)) << path << 200 << noCode << json << false;
        QTest::addRow("%s: HTML page", qPrintable(name)) << path << 502 << html << QByteArray("text/html") << false;
        QTest::addRow("%s: empty body", qPrintable(name)) << path << 200 << QByteArray() << json << false;
    }
}

void UserServiceTest::serviceReply()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, success);
    // A request tries four times until HTTP 200: every try gets the same answer.
    QVERIFY(m_standIn.services().answer(path, status, body, contentType, 4));
    // Differs from the token in the answers, so a failing check shows whether the sent or the
    // received one got into the log.
    sessionToken = "tok-session";

    const QJsonObject data = path == kWxCode ? q_http::instance().wxCode() : q_http::instance().userInfo();

    const QStringList lines = m_debug->take();
    if (success) {
        QCOMPARE(data.value("scene_value").toString(), QStringLiteral("s-1"));
        QVERIFY(lines.isEmpty());
        return;
    }
    QVERIFY(data.isEmpty());
    // One line per call, not per try: the HTML row with status 502 is requested four times and
    // still logs once.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith(QString::fromStdString(q_http::instance().userServiceBase) + path + " "));
    if (body.startsWith("<html>"))
        QVERIFY(lines[0].endsWith(QString::fromUtf8(body)));
    QVERIFY2(!lines[0].contains("tok-in-answer") && !lines[0].contains("tok-session"), qPrintable(lines[0]));
}

void UserServiceTest::loginCheckBody_data()
{
    QTest::addColumn<RegistryValues>("registry");
    QTest::addRow("registry values read at the check")
        << RegistryValues{{"channelID", "ch-8"}, {"DisplayVersion", "3.1.4"},
                                  {"extendInfo", "ext-9"}, {"token", "xf-secret-1"}};
    QTest::addRow("all registry values missing") << RegistryValues();
}

void UserServiceTest::loginCheckBody()
{
    // The alias is needed here because the comma in QMap<QString, QString> would split the macro's
    // argument.
    QFETCH(RegistryValues, registry);
    // The client was constructed long before this, with ch-7. Finding ch-8 in the body shows that
    // a scan check reads the registry anew.
    m_standIn.writeRegistry(registry);
    sessionToken = "kept";

    // Nobody scanned this scene: the check fails and leaves the token.
    QVERIFY(q_http::instance().loginCheck(QStringLiteral("scene-none")).isEmpty());
    QCOMPARE(sessionToken, std::string("kept"));

    const QJsonArray checks = m_standIn.services().log(kLoginCheck);
    QCOMPARE(checks.size(), 1);
    const QJsonObject entry = checks.at(0).toObject();
    // All nine keys are sent in alphabetical order, also in the row where the registry holds none
    // of the values.
    QCOMPARE(keysInWireOrder(entry.value("body").toString()),
             QStringList({"channelNo", "clientVersion", "deviceCode", "deviceInfo", "otherCode", "sid",
                          "systemInfo", "wechat_flag", "xfToken"}));
    const QJsonObject body = loggedBody(entry);
    QVERIFY(body.value("sid").isDouble());
    QCOMPARE(body.value("sid").toInt(), 10);
    QCOMPARE(body.value("channelNo").toString(), registry.value("channelID"));
    QCOMPARE(body.value("clientVersion").toString(), registry.value("DisplayVersion"));
    QCOMPARE(body.value("otherCode").toString(), registry.value("extendInfo"));
    QCOMPARE(body.value("xfToken").toString(), registry.value("token"));
    QCOMPARE(body.value("deviceCode").toString(), QString::fromStdWString(makeDeviceCode()));
    QCOMPARE(body.value("deviceInfo").toString(), QStringLiteral("1"));
    QCOMPARE(body.value("systemInfo").toString(), windowsSystemInfo());
    QCOMPARE(body.value("wechat_flag").toString(), QStringLiteral("scene-none"));
    // toString() gives an empty string for null and for numbers too, so the comparisons above
    // cannot tell them apart. This loop shows that a missing registry value is sent as an empty
    // JSON string.
    for (const QString &key : body.keys())
        QVERIFY2(body.value(key).isString() || key == "sid", qPrintable(key));

    // Two lines: the address with the body less xfToken, then the answer.
    const QStringList lines = m_debug->take();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QString::fromStdString(q_http::instance().userServiceBase) + kLoginCheck + " {"));
    QVERIFY(lines[0].contains("\"wechat_flag\": \"scene-none\""));
    QVERIFY(!lines[0].contains("xfToken"));
    QVERIFY(lines[1].contains("\"code\":201"));
    // Every string contains the empty string, so without this condition the row with no token
    // would fail.
    if (!registry.value("token").isEmpty())
        QVERIFY(!lines.join('\n').contains(registry.value("token")));
}

void UserServiceTest::loginCheckSuccessSetsToken()
{
    const QJsonObject code = q_http::instance().wxCode();
    const QString scene = code.value("scene_value").toString();
    QVERIFY(!scene.isEmpty());
    QVERIFY(code.value("qr_code_url").toString().startsWith("https://"));
    // Plays the part of the user with the phone: from now on a check for this scene finds a login.
    QVERIFY(m_standIn.services().scan(scene, 4242, QStringLiteral("张三")));

    // An old value is in place to show that a successful check overwrites it and does not merely
    // fill an empty token.
    sessionToken = "earlier";
    const QJsonObject data = q_http::instance().loginCheck(scene);
    QCOMPARE(data.value("username").toString(), QStringLiteral("张三"));
    QCOMPARE(data.value("id").toInt(), 4242);
    QVERIFY(!data.value("token").toString().isEmpty());
    QCOMPARE(sessionToken, data.value("token").toString().toStdString());
    QVERIFY(m_debug->take().isEmpty());

    // The scene is used up: a second check fails and keeps the token.
    QVERIFY(q_http::instance().loginCheck(scene).isEmpty());
    QCOMPARE(sessionToken, data.value("token").toString().toStdString());
}

void UserServiceTest::userInfoAndLogoutCarryTheToken()
{
    const QString scene = q_http::instance().wxCode().value("scene_value").toString();
    QVERIFY(m_standIn.services().scan(scene, 77, QStringLiteral("李四")));
    const QString token = q_http::instance().loginCheck(scene).value("token").toString();
    QVERIFY(!token.isEmpty());

    // This call also moves the new token into the client's header list. Without it, logout would
    // still send the header line left by an earlier test.
    const QJsonObject info = q_http::instance().userInfo();
    QCOMPARE(info.value("username").toString(), QStringLiteral("李四"));
    QCOMPARE(info.value("id").toInt(), 77);
    QVERIFY(info.value("headImg").toString().startsWith("https://"));

    q_http::instance().logout();
    const QJsonArray logouts = m_standIn.services().log(kLogout);
    QCOMPARE(logouts.size(), 1);
    const QJsonObject logout = logouts.at(0).toObject();
    QCOMPARE(logout.value("method").toString(), QStringLiteral("DELETE"));
    QCOMPARE(headerValue(logout, "Token"), token);
    // The token has taken the channel's place in the header list, and it stays there for the life
    // of the process.
    QVERIFY(!headerSent(logout, "channelNo"));
    QCOMPARE(logout.value("status").toInt(), 200);
    QVERIFY(m_debug->take().isEmpty());

    // The token has ended: user information is refused, with one line and no token.
    QVERIFY(q_http::instance().userInfo().isEmpty());
    const QStringList lines = m_debug->take();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith(QString::fromStdString(q_http::instance().userServiceBase) + kUserInfo + " "));
    QVERIFY(!lines[0].contains(token));
}

// Nothing here uses a widget, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(UserServiceTest)
#include "tst_userservice.moc"
