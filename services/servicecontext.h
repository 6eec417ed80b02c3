#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

class ControlRoom;
class ServiceState;

struct VisionKeys
{
    QString accessKeyId;
    QString secretAccessKey; // empty: signatures are not checked
};

// What every route needs.
struct ServiceContext
{
    ServiceState &state;
    ControlRoom &control;
    QString publicBase;    // https address under which this stand-in serves files
    QString updatesFolder; // one folder per version id
    VisionKeys vision;
};

void replyJson(httplib::Response &res, const QJsonObject &answer, int status = 200);
// The maker's envelope: {"code": code, "msg": msg, "data": data}.
void replyEnvelope(httplib::Response &res, int code, const QJsonValue &data, const QString &msg = QString());
QJsonObject jsonBody(const httplib::Request &req);
// A value of an application/x-www-form-urlencoded body.
QString formValue(const httplib::Request &req, const char *key);
QString header(const httplib::Request &req, const char *name);

void addUserRoutes(httplib::Server &server, ServiceContext &context);
void addImageRoutes(httplib::Server &server, ServiceContext &context);
void addCloudRoutes(httplib::Server &server, ServiceContext &context);
void addUpdateRoutes(httplib::Server &server, ServiceContext &context);
