// Stand-ins of the two cloud services: image generation and the vision "PoemMaterial" action.
#include "durablefile.h"
#include "pictures.h"
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"
#include "visionsignature.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Upper limit for either side of a generated picture. The size pattern lets four digits through,
// so 9999x9999 would parse; this limit is what bounds the memory a request can make the service
// draw.
constexpr int kMaxSide = 2048;

// The POST route stores pictures here and the GET route reads them back, so both must take the
// path from this function.
QString generatedFolder(const ServiceContext &context)
{
    return QDir(context.state.dataFolder()).filePath(QStringLiteral("generated"));
}

// This service nests code and message under "error", whereas replyVision keeps them at the top
// level; the two shapes are not interchangeable for a client.
void replyCloudError(httplib::Response &res, int status, const QString &code, const QString &message)
{
    replyJson(res, QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}, status);
}

// The HTTP status and the service's own code are separate: success is 200 with 10000. The code is
// sent twice, as "code" and as "status". Undefined data leaves the key out, while an empty object
// is still sent as "data": {}.
void replyVision(httplib::Response &res, int status, int code, const QString &message, const QJsonValue &data)
{
    QJsonObject answer{{"code", code}, {"message", message}, {"request_id", randomToken(8)},
                       {"status", code}, {"time_elapsed", "12.3ms"}};
    if (!data.isUndefined())
        answer.insert("data", data);
    replyJson(res, answer, status);
}

// A square picture counts as wide, so 64 by 64 gets the first two lines and 64 by 65 the last two.
QStringList poemFor(const QImage &image)
{
    const QStringList lines{QStringLiteral("春风拂面百花开"), QStringLiteral("碧水青山映日来"),
                            QStringLiteral("一帘幽梦随云去"), QStringLiteral("满纸清辉入画来")};
    // Wide pictures get one pair, tall ones the other: enough for the page to show both.
    return image.width() >= image.height() ? lines.mid(0, 2) : lines.mid(2, 2);
}

} // namespace

void addCloudRoutes(Routes &routes, ServiceContext &context)
{
    routes.post("/api/v3/images/generations", [&context](const httplib::Request &req, httplib::Response &res) {
        const QString authorization = header(req, "Authorization");
        // "Bearer " is seven characters long, hence mid(7). A missing header or another scheme
        // leaves the key empty, and useAccessKey decides on that like on any other key.
        const QString key = authorization.startsWith(QLatin1String("Bearer ")) ? authorization.mid(7).trimmed()
                                                                                : QString();
        if (!context.state.useAccessKey(key, context.switches.current().singleUseAiKeys)) {
            replyCloudError(res, 401, QStringLiteral("AuthenticationError"), QStringLiteral("the API key is invalid"));
            return;
        }
        QJsonObject body;
        if (!jsonObjectBody(req, &body)) {
            replyCloudError(res, 400, QStringLiteral("InvalidParameter"), QStringLiteral("the body is not JSON"));
            return;
        }
        // Compiled once per thread and not shared between threads. Four digits at most keep toInt
        // from overflowing. "1024x768" gives 1024 and 768; a capital X or a missing size does not
        // match and leaves both sides 0.
        static thread_local const QRegularExpression sizePattern(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
        const QRegularExpressionMatch size = sizePattern.match(body.value("size").toString());
        const int width = size.hasMatch() ? size.captured(1).toInt() : 0;
        const int height = size.hasMatch() ? size.captured(2).toInt() : 0;
        // The lower bound of 16 also catches the 0 by 0 of an unmatched size, so that needs no
        // test of its own. 2048x16 passes and 2049x16 is refused.
        if (width < 16 || height < 16 || width > kMaxSide || height > kMaxSide
            || body.value("prompt").toString().isEmpty() || body.value("response_format").toString() != "url") {
            replyCloudError(res, 400, QStringLiteral("InvalidParameter"), QStringLiteral("size, prompt or format"));
            return;
        }
        // The GET route below serves only names of 32 lowercase hex digits followed by .png, so
        // this name has to keep that shape.
        const QString name = randomToken(16) + QStringLiteral(".png");
        QDir().mkpath(generatedFolder(context));
        const QByteArray png = makePicturePng(width, height, body.value("prompt").toString());
        // The picture is on disk before its address is answered, so a client may fetch it at once.
        if (!writeDurably(QDir(generatedFolder(context)).filePath(name), png.constData(), png.size())) {
            replyCloudError(res, 500, QStringLiteral("InternalServiceError"), QStringLiteral("cannot store"));
            return;
        }
        const QJsonObject picture{{"url", context.publicBase + QStringLiteral("/generated/") + name},
                                  {"size", body.value("size").toString()}};
        replyJson(res, QJsonObject{{"model", body.value("model").toString()},
                                   {"created", QDateTime::currentSecsSinceEpoch()},
                                   {"data", QJsonArray{picture}},
                                   {"usage", QJsonObject{{"generated_images", 1}}}});
    });

    // The captured name has no room for a slash or "..", so the lookup stays inside the generated
    // folder.
    routes.get(R"(/generated/([0-9a-f]{32}\.png))", [&context](const httplib::Request &req, httplib::Response &res) {
        QFile file(QDir(generatedFolder(context)).filePath(QString::fromStdString(req.matches[1])));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        res.set_content(file.readAll().toStdString(), "image/png");
    });

    routes.get("/static/avatar.png", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(makePicturePng(64, 64, QStringLiteral("avatar")).toStdString(), "image/png");
    });

    // The checks run in a fixed order: action and version, configured key pair, signature, then
    // the picture. Each has its own code, and the first that fails decides the answer, so a badly
    // signed request with a broken picture gets 50400, not 50205.
    routes.postLargeForm("/", [&context](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("Action") != "PoemMaterial" || req.get_param_value("Version") != "2020-08-26") {
            replyVision(res, 404, 50404, QStringLiteral("unknown action"), QJsonValue::Undefined);
            return;
        }
        // Without a key pair nothing can be checked, so nothing is answered.
        if (context.vision.accessKeyId.isEmpty() || context.vision.secretAccessKey.isEmpty()) {
            replyVision(res, 503, 50500, QStringLiteral("the stand-in has no vision key pair"),
                        QJsonValue::Undefined);
            return;
        }
        // The offset moves the clock used for the signature check, not the client's. With 3600 a
        // request signed just now is judged as if it were an hour old.
        const QDateTime now =
            QDateTime::currentDateTimeUtc().addSecs(context.switches.current().visionClockOffset);
        // An empty string means the signature was accepted; otherwise it is the reason, which goes
        // into the message.
        const QString refused =
            checkVisionSignature(req, context.vision.accessKeyId, context.vision.secretAccessKey, now);
        if (!refused.isEmpty()) {
            replyVision(res, 401, 50400, QStringLiteral("Access Denied: ") + refused, QJsonValue::Undefined);
            return;
        }
        // fromBase64 skips characters outside its alphabet instead of failing, so a missing or
        // garbled field ends up as a null image and is refused below.
        const QByteArray picture = QByteArray::fromBase64(formValue(req, "image_base64").toLatin1());
        const QImage image = QImage::fromData(picture);
        if (image.isNull()) {
            replyVision(res, 400, 50205, QStringLiteral("image decode error"), QJsonValue::Undefined);
            return;
        }
        // One copy serves both reads, so the mode and its lines belong together even if /switch
        // changes them meanwhile.
        const Switches switches = context.switches.current();
        // Stays an empty object in the Missing mode: the answer is still a success with "data":
        // {}, but has no "poems" key.
        QJsonObject data;
        if (switches.poemsMode == Switches::Poems::Own)
            data.insert("poems", QJsonArray::fromStringList(poemFor(image)));
        else if (switches.poemsMode == Switches::Poems::Given)
            data.insert("poems", QJsonArray::fromStringList(switches.poems));
        replyVision(res, 200, 10000, QStringLiteral("Success"), data);
    });
}
