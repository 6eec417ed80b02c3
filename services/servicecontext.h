#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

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

void replyJson(httplib::Response &res, const QJsonObject &answer, int status = 200);
// The maker's envelope: {"code": code, "msg": msg, "data": data}.
void replyEnvelope(httplib::Response &res, int code, const QJsonValue &data, const QString &msg = QString());
QJsonObject jsonBody(const httplib::Request &req);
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
