// The maker's user service: QR login, user information, logout and access keys.
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"

namespace {
// These codes travel as replyEnvelope's code argument. A body that fails its checks goes through
// replyBadRequest instead.
constexpr int kCodeOk = 200;
constexpr int kCodeNotScanned = 201;
constexpr int kCodeNoLogin = 401;
constexpr int kCodeNotSaved = 500;

// Shared by loginCheck and user_info, so both describe a user alike. The avatar switch is read on
// each call, and an empty one falls back to the picture under publicBase.
QJsonObject userObject(const LoggedInUser &user, const ServiceContext &context)
{
    const QString avatar = context.switches.current().avatarUrl;
    return QJsonObject{{"id", user.id},
                       {"username", user.username},
                       {"headImg", avatar.isEmpty() ? context.publicBase + QStringLiteral("/static/avatar.png") : avatar}};
}
} // namespace

// The handlers keep a reference to context and run after this function has returned, so context
// must outlive routes.
void addUserRoutes(Routes &routes, ServiceContext &context)
{
    routes.post("/index.php/api/Login/wxCode", [&context](const httplib::Request &req, httplib::Response &res) {
        QJsonObject body;
        if (!jsonObjectBody(req, &body) || !isJsonInteger(body.value("sid")) || body.value("sid").toInt() != 10) {
            replyBadRequest(res, QStringLiteral("unknown sid"));
            return;
        }
        // One scene goes out in both fields: for scene "abc" the second is publicBase followed by
        // "/qr/abc".
        const QString scene = context.state.newScene();
        replyEnvelope(res, kCodeOk, QJsonObject{{"scene_value", scene},
                                                {"qr_code_url", context.publicBase + QStringLiteral("/qr/") + scene}});
    });

    routes.post("/index.php/api/Login/loginCheck", [&context](const httplib::Request &req, httplib::Response &res) {
        QJsonObject body;
        if (!jsonObjectBody(req, &body) || !body.value("wechat_flag").isString()) {
            replyBadRequest(res, QStringLiteral("no wechat_flag"));
            return;
        }
        LoggedInUser user;
        QString token;
        // The other two outcomes return from inside the switch, so the code below runs with user
        // and token filled in by takeLogin. NotFound is an ordinary answer here, with code 201,
        // that tells the client to wait for the scan.
        switch (context.state.takeLogin(body.value("wechat_flag").toString(), &user, &token)) {
        case ServiceState::Outcome::Done:
            break;
        case ServiceState::Outcome::NotFound:
            replyEnvelope(res, kCodeNotScanned, QJsonObject(), QStringLiteral("等待扫码"));
            return;
        case ServiceState::Outcome::NotSaved:
            replyEnvelope(res, kCodeNotSaved, QJsonObject(), QStringLiteral("cannot save the login"));
            return;
        }
        QJsonObject data = userObject(user, context);
        // The token is added here and not in userObject, which keeps it out of the user_info
        // answer.
        data.insert("token", token);
        replyEnvelope(res, kCodeOk, data);
    });

    routes.get("/index.php/api/User/user_info", [&context](const httplib::Request &req, httplib::Response &res) {
        LoggedInUser user;
        if (!context.state.userForToken(header(req, "Token"), &user)) {
            replyEnvelope(res, kCodeNoLogin, QJsonObject(), QStringLiteral("请先登录"));
            return;
        }
        replyEnvelope(res, kCodeOk, userObject(user, context));
    });

    routes.del("/api/brovatic/auth/logout", [&context](const httplib::Request &req, httplib::Response &res) {
        const QString token = header(req, "Token");
        // A null user asks just whether the token is valid. The check comes before endToken so
        // that an unknown token is answered with 401.
        if (!context.state.userForToken(token, nullptr)) {
            replyEnvelope(res, kCodeNoLogin, QJsonObject(), QStringLiteral("请先登录"));
            return;
        }
        // NotSaved is the one outcome reported as a failure; NotFound would be answered like Done.
        if (context.state.endToken(token) == ServiceState::Outcome::NotSaved) {
            replyEnvelope(res, kCodeNotSaved, QJsonObject(), QStringLiteral("cannot save the logout"));
            return;
        }
        replyEnvelope(res, kCodeOk, QJsonObject());
    });

    routes.post("/index.php/api/User/ai_token", [&context](const httplib::Request &req, httplib::Response &res) {
        // The login is checked before the body, so a caller without one gets 401 even when the id
        // is wrong too.
        if (!context.state.userForToken(header(req, "token"), nullptr)) {
            replyEnvelope(res, kCodeNoLogin, QJsonObject(), QStringLiteral("请先登录"));
            return;
        }
        QJsonObject body;
        if (!jsonObjectBody(req, &body) || !isJsonInteger(body.value("id")) || body.value("id").toInt() != 3) {
            replyBadRequest(res, QStringLiteral("unknown id"));
            return;
        }
        replyEnvelope(res, kCodeOk, QJsonObject{{"access_token", context.state.newAccessKey()}});
    });
}
