#include "servicecontext.h"

#include <QJsonDocument>
#include <QUrlQuery>

void replyJson(httplib::Response &res, const QJsonObject &answer, int status)
{
    res.status = status;
    res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void replyEnvelope(httplib::Response &res, int code, const QJsonValue &data, const QString &msg)
{
    replyJson(res, QJsonObject{{"code", code}, {"msg", msg.isEmpty() ? QStringLiteral("success") : msg},
                               {"data", data}});
}

QJsonObject jsonBody(const httplib::Request &req)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
}

QString header(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_header_value(name)).trimmed();
}

QString formValue(const httplib::Request &req, const char *key)
{
    const QUrlQuery form(QString::fromUtf8(req.body.data(), int(req.body.size())));
    return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}
