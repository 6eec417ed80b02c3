#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

#include <initializer_list>

#include "updatescenario.h"

class ControlRoom;
class ScenarioSwitches;
class ServiceState;

struct VisionKeys
{
    QString accessKeyId;
    QString secretAccessKey;
};

// What every route needs.
struct ServiceContext
{
    ServiceState &state;
    ControlRoom &control;
    ScenarioSwitches &switches;
    UpdateScenario &updateScenario;
    QString publicBase;    // https address under which this stand-in serves files
    QString updatesFolder; // one folder per version id
    VisionKeys vision;     // empty: the vision route is not offered
    UpdateScenario::Bases listeners;
};

// Larger bodies are refused before they are read: a vision request may carry 67,108,864
// Base64 characters, form-encoded ("+", "/" and "=" take three bytes each).
constexpr size_t kMaxRequestBody = 80u * 1024 * 1024;

void replyJson(httplib::Response &res, const QJsonObject &answer, int status = 200);
// The maker's envelope: {"code": code, "msg": msg, "data": data}.
void replyEnvelope(httplib::Response &res, int code, const QJsonValue &data, const QString &msg = QString());
QJsonObject jsonBody(const httplib::Request &req);
// The body as a JSON object; false when it is anything else.
bool jsonObjectBody(const httplib::Request &req, QJsonObject *object);
// A JSON number without a fraction, as ids, pages and uids are sent.
bool isJsonInteger(const QJsonValue &value);
// Whether every key appears in the form body (values may be empty).
bool hasFormKeys(const httplib::Request &req, std::initializer_list<const char *> keys);
// The maker's answer to a request that is not what the route expects.
void replyBadRequest(httplib::Response &res, const QString &why);
// A value of an application/x-www-form-urlencoded body.
QString formValue(const httplib::Request &req, const char *key);
QString header(const httplib::Request &req, const char *name);

// Registers handlers so that each request is logged and may meet a made-up failure
// before the handler runs (the body has been read by then, so the connection stays sound).
class Routes
{
public:
    Routes(httplib::Server &server, ControlRoom &control);
    void get(const std::string &pattern, httplib::Server::Handler handler);
    void post(const std::string &pattern, httplib::Server::Handler handler);
    void del(const std::string &pattern, httplib::Server::Handler handler);
    // For form bodies beyond httplib's 8 KiB limit on parsed forms (the vision picture).
    void postLargeForm(const std::string &pattern, httplib::Server::Handler handler);

private:
    httplib::Server::Handler wrapped(httplib::Server::Handler handler);
    httplib::Server &m_server;
    ControlRoom &m_control;
};

void addUserRoutes(Routes &routes, ServiceContext &context);
void addImageRoutes(Routes &routes, ServiceContext &context);
void addCloudRoutes(Routes &routes, ServiceContext &context);
void addUpdateRoutes(Routes &routes, ServiceContext &context);
// The files of the update scenario alone, for the plain-http and wrong-certificate listeners.
void addScenarioFileRoute(Routes &routes, ServiceContext &context);
void addControlRoutes(httplib::Server &control, ServiceContext &context);
