// The maker's image service: uploaded pictures, picture-with-words records, statistics.
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString uploadFolder(const ServiceContext &context)
{
    return QDir(context.state.dataFolder()).filePath(QStringLiteral("images"));
}

// The stored name comes from the content and a plain suffix, never from the client's path.
QString storedName(const std::string &content, const std::string &clientName)
{
    QString suffix = QFileInfo(QString::fromStdString(clientName)).suffix().toLower();
    static thread_local const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    if (!plain.match(suffix).hasMatch())
        suffix = QStringLiteral("bin");
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha256).toHex().left(32);
    return QString::fromLatin1(digest) + QLatin1Char('.') + suffix;
}

} // namespace

void addImageRoutes(Routes &routes, ServiceContext &context)
{
    routes.post("/index.php/api/Pelvarin/addImages", [&context](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_file("file")) {
            replyEnvelope(res, 400, QJsonObject(), QStringLiteral("no file"));
            return;
        }
        const httplib::MultipartFormData part = req.get_file_value("file");
        const QString name = storedName(part.content, part.filename);
        QDir().mkpath(uploadFolder(context));
        QSaveFile file(QDir(uploadFolder(context)).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(part.content.data(), qint64(part.content.size())) < 0
            || !file.commit()) {
            replyEnvelope(res, 500, QJsonObject(), QStringLiteral("cannot store"));
            return;
        }
        replyEnvelope(res, 200, QJsonObject{{"imgurl", context.publicBase + QStringLiteral("/images/") + name}});
    });

    routes.get(R"(/images/([0-9a-f]{32}\.[a-z0-9]{1,8}))",
               [&context](const httplib::Request &req, httplib::Response &res) {
                   QFile file(QDir(uploadFolder(context)).filePath(QString::fromStdString(req.matches[1])));
                   if (!file.open(QIODevice::ReadOnly)) {
                       res.status = 404;
                       return;
                   }
                   res.set_content(file.readAll().toStdString(), "application/octet-stream");
               });

    // The program saves with two slashes after the base address; the service takes it so.
    routes.post("//index.php/api/Pelvarin/addImageCaption",
                [&context](const httplib::Request &req, httplib::Response &res) {
                    const QJsonObject body = jsonBody(req);
                    QJsonObject record;
                    record.insert("uid", body.value("uid").toInt());
                    for (const char *key : {"link", "ask", "answer", "typename"})
                        record.insert(key, body.value(key).toString());
                    const int id = context.state.addRecord(record);
                    // The id goes back as text, as the real service sends it, unless a test
                    // asks for a number.
                    const QJsonValue sent = context.switches.current().recordIdAsNumber
                        ? QJsonValue(id)
                        : QJsonValue(QString::number(id));
                    replyEnvelope(res, 200, QJsonObject{{"id", sent}});
                });

    routes.post("/index.php/api/Pelvarin/getImageCaption",
                [&context](const httplib::Request &req, httplib::Response &res) {
                    const QJsonObject body = jsonBody(req);
                    int count = 0;
                    const QJsonArray list = context.state.records(body.value("uid").toInt(), body.value("page").toInt(),
                                                                  body.value("size").toInt(), &count);
                    const int countOverride = context.switches.current().listCount;
                    replyEnvelope(res, 200,
                                  QJsonObject{{"list", list}, {"count", countOverride >= 0 ? countOverride : count}});
                });

    routes.post("/index.php/api/Pelvarin/delImageCaption",
                [&context](const httplib::Request &req, httplib::Response &res) {
                    const QJsonObject body = jsonBody(req);
                    // The program sends the id as read from the list: a number.
                    const int id = body.value("id").isString() ? body.value("id").toString().toInt()
                                                               : body.value("id").toInt();
                    if (context.state.deleteRecord(body.value("uid").toInt(), id))
                        replyEnvelope(res, 200, QJsonObject());
                    else
                        replyEnvelope(res, 404, QJsonObject(), QStringLiteral("no such record"));
                });

    const auto statistics = [](const httplib::Request &req, httplib::Response &res) {
        if (formValue(req, "deviceCode").isEmpty()) {
            replyEnvelope(res, 400, QJsonObject(), QStringLiteral("no device code"));
            return;
        }
        replyEnvelope(res, 200, QJsonObject());
    };
    routes.post("/index.php/api/index/bootRecord", statistics);
    routes.post("/index.php/api/index/scanningRecordLogin", statistics);
}
