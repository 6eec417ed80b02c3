// The maker's user service: QR login, user information, logout and access keys.
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"

namespace {
constexpr int kCodeOk = 200;
constexpr int kCodeNotScanned = 201;
constexpr int kCodeNoLogin = 401;

QJsonObject userObject(const LoggedInUser &user, const ServiceContext &context)
{
    const QString avatar = context.switches.current().avatarUrl;
    return QJsonObject{{"id", user.id},
                       {"username", user.username},
                       {"headImg", avatar.isEmpty() ? context.publicBase + QStringLiteral("/static/avatar.png") : avatar}};
}
} // namespace

void addUserRoutes(Routes &routes, ServiceContext &context)
{
    routes.post("/index.php/api/Login/wxCode", [&context](const httplib::Request &req, httplib::Response &res) {
        if (jsonBody(req).value("sid").toInt() != 10) {
            replyEnvelope(res, 400, QJsonObject(), QStringLiteral("unknown sid"));
            return;
        }
        const QString scene = context.state.newScene();
        replyEnvelope(res, kCodeOk, QJsonObject{{"scene_value", scene},
                                                {"qr_code_url", context.publicBase + QStringLiteral("/qr/") + scene}});
    });

    routes.post("/index.php/api/Login/loginCheck", [&context](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = jsonBody(req);
        LoggedInUser user;
        const QString token = context.state.takeLogin(body.value("wechat_flag").toString(), &user);
        if (token.isEmpty()) {
            replyEnvelope(res, kCodeNotScanned, QJsonObject(), QStringLiteral("等待扫码"));
            return;
        }
        QJsonObject data = userObject(user, context);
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
        if (!context.state.userForToken(token, nullptr)) {
            replyEnvelope(res, kCodeNoLogin, QJsonObject(), QStringLiteral("请先登录"));
            return;
        }
        context.state.endToken(token);
        replyEnvelope(res, kCodeOk, QJsonObject());
    });

    routes.post("/index.php/api/User/ai_token", [&context](const httplib::Request &req, httplib::Response &res) {
        if (!context.state.userForToken(header(req, "token"), nullptr)) {
            replyEnvelope(res, kCodeNoLogin, QJsonObject(), QStringLiteral("请先登录"));
            return;
        }
        if (jsonBody(req).value("id").toInt() != 3) {
            replyEnvelope(res, 400, QJsonObject(), QStringLiteral("unknown id"));
            return;
        }
        replyEnvelope(res, kCodeOk, QJsonObject{{"access_token", context.state.newAccessKey()}});
    });
}
