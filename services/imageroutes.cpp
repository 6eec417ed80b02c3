// The maker's image service: uploaded pictures, picture-with-words records, statistics.
#include "durablefile.h"
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace {

// ImageMagick's limits on Debian: pictures beyond them are refused unread.
constexpr int kMaxSide = 16000;
// Both limits apply: 16000 x 8000 is exactly 128000000 and passes, while 16000 x 8001 is refused
// although each side is within bounds.
constexpr qint64 kMaxPixels = 128000000;

// Upload and download both take the folder from here, so a stored name resolves to the same place
// in either route. Nothing is created here; addImages makes the folder when it needs it.
QString uploadFolder(const ServiceContext &context)
{
    return QDir(context.state.dataFolder()).filePath(QStringLiteral("images"));
}

// The stored name comes from the content and a plain suffix, never from the client's path.
QString storedName(const std::string &content, const std::string &clientName)
{
    // suffix() gives what follows the last dot, so "trip/a.tar.GZ" yields "gz" and a name without
    // a dot yields an empty string.
    QString suffix = QFileInfo(QString::fromStdString(clientName)).suffix().toLower();
    // One to eight of a-z and 0-9 is also what the download route's pattern takes; widening it
    // here alone would store pictures whose address matches no route. "jpeg" is kept, while "" and
    // "tar_gz" become "bin". Each worker thread compiles the pattern once for itself.
    static thread_local const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    if (!plain.match(suffix).hasMatch())
        suffix = QStringLiteral("bin");
    // The first 32 of the 64 hex digits are kept, the exact count the download route expects.
    // Equal bytes with an equal suffix give the same name, so sending a picture again replaces the
    // file with identical content instead of adding a second one.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha256).toHex().left(32);
    return QString::fromLatin1(digest) + QLatin1Char('.') + suffix;
}

// The routes' answers when something cannot be kept.
constexpr int kCodeNotSaved = 500;

// Judges by the content alone, whatever the client called the file, and decodes it in full, since
// a good header can stand before data that cannot be read.
bool isPicture(const std::string &content)
{
    // No copy is made: the array points into content, which must stay alive and unchanged while
    // the reader works. Both end within this function, so the reference holds.
    QByteArray bytes = QByteArray::fromRawData(content.data(), int(content.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    // The header's claim is checked before anything is decoded, where the format tells it.
    const auto tooLarge = [](const QSize &size) {
        return size.width() > kMaxSide || size.height() > kMaxSide
            || qint64(size.width()) * size.height() > kMaxPixels;
    };
    // An invalid size means the format does not tell its dimensions ahead; such a picture goes on
    // to decoding and is measured afterwards.
    if (reader.size().isValid() && tooLarge(reader.size()))
        return false;
    const QImage image = reader.read();
    // A null image means that decoding failed. The size is tested again for pictures that
    // announced none above.
    return !image.isNull() && !tooLarge(image.size());
}

// The record requests' integers arrive as JSON numbers; a delete may send the id as text.
bool recordId(const QJsonValue &value, int *id)
{
    if (isJsonInteger(value)) {
        *id = value.toInt();
        return true;
    }
    // A value that is neither number nor text gives an empty string here, which does not convert.
    // Text must be a number as a whole: "12" gives 12, "12a" fails. On failure *id is overwritten
    // with 0, so callers go by the return value.
    bool ok = false;
    *id = value.toString().toInt(&ok);
    return value.isString() && ok;
}

} // namespace

// Registers the handlers; they run later, on the server's worker threads. Each one that needs the
// context holds it by reference, so the context must outlive the serving; main keeps it on its
// stack until run() has returned. Input is checked before any state is touched, so a refused
// request changes nothing.
void addImageRoutes(Routes &routes, ServiceContext &context)
{
    routes.post("/index.php/api/Pelvarin/addImages", [&context](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_file("file")) {
            replyBadRequest(res, QStringLiteral("no file"));
            return;
        }
        const httplib::MultipartFormData part = req.get_file_value("file");
        if (!isPicture(part.content)) {
            replyBadRequest(res, QStringLiteral("not a picture"));
            return;
        }
        const QString name = storedName(part.content, part.filename);
        // mkpath() also succeeds when the folder exists, so it can run for each upload. The write
        // is tried only after it, and the address is handed out only once the picture is on the
        // disk.
        if (!QDir().mkpath(uploadFolder(context))
            || !writeDurably(QDir(uploadFolder(context)).filePath(name), part.content.data(), qint64(part.content.size()))) {
            replyEnvelope(res, kCodeNotSaved, QJsonObject(), QStringLiteral("cannot store"));
            return;
        }
        // The path must keep the form that the download route below matches: "/images/", 32 hex
        // digits, a dot and the suffix.
        replyEnvelope(res, 200, QJsonObject{{"imgurl", context.publicBase + QStringLiteral("/images/") + name}});
    });

    // The group takes no slash and a single dot, so matches[1] is a bare file name directly in the
    // upload folder.
    routes.get(R"(/images/([0-9a-f]{32}\.[a-z0-9]{1,8}))",
               [&context](const httplib::Request &req, httplib::Response &res) {
                   QFile file(QDir(uploadFolder(context)).filePath(QString::fromStdString(req.matches[1])));
                   if (!file.open(QIODevice::ReadOnly)) {
                       res.status = 404;
                       return;
                   }
                   // The suffix came from the client and is not used to choose a content type;
                   // each picture goes out as plain bytes.
                   res.set_content(file.readAll().toStdString(), "application/octet-stream");
               });

    // The program saves with two slashes after the base address; the service takes it so.
    routes.post("//index.php/api/Pelvarin/addImageCaption",
                [&context](const httplib::Request &req, httplib::Response &res) {
                    QJsonObject body;
                    if (!jsonObjectBody(req, &body) || !isJsonInteger(body.value("uid"))) {
                        replyBadRequest(res, QStringLiteral("a JSON record with a numeric uid is needed"));
                        return;
                    }
                    // The record is built from the checked fields alone, so further keys in the
                    // request are not kept.
                    QJsonObject record{{"uid", body.value("uid").toInt()}};
                    // The first key that is missing or not text ends the request and is named in
                    // the answer. Empty text passes. Saving waits until the loop is through, so no
                    // partial record is stored.
                    for (const char *key : {"link", "ask", "answer", "typename"}) {
                        if (!body.value(key).isString()) {
                            replyBadRequest(res, QStringLiteral("%1 must be text").arg(QLatin1String(key)));
                            return;
                        }
                        record.insert(key, body.value(key).toString());
                    }
                    // An id of 0 stands for a failed save, so 0 can never serve as the id of a
                    // stored record.
                    const int id = context.state.addRecord(record);
                    if (id == 0) {
                        replyEnvelope(res, kCodeNotSaved, QJsonObject(), QStringLiteral("cannot save the record"));
                        return;
                    }
                    // The id goes back as text, as the real service sends it, unless a test
                    // asks for a number.
                    const QJsonValue sent = context.switches.current().recordIdAsNumber
                        ? QJsonValue(id)
                        : QJsonValue(QString::number(id));
                    replyEnvelope(res, 200, QJsonObject{{"id", sent}});
                });

    routes.post("/index.php/api/Pelvarin/getImageCaption",
                [&context](const httplib::Request &req, httplib::Response &res) {
                    QJsonObject body;
                    if (!jsonObjectBody(req, &body) || !isJsonInteger(body.value("uid"))
                        || !isJsonInteger(body.value("page")) || !isJsonInteger(body.value("size"))) {
                        replyBadRequest(res, QStringLiteral("page, size and uid must be numbers"));
                        return;
                    }
                    int count = 0;
                    const QJsonArray list = context.state.records(body.value("uid").toInt(), body.value("page").toInt(),
                                                                  body.value("size").toInt(), &count);
                    // Any override from 0 up replaces the true count, and -1 keeps it. With an
                    // override of 0, a list of three records goes out beside a count of 0; the
                    // list itself stays as it was read.
                    const int countOverride = context.switches.current().listCount;
                    replyEnvelope(res, 200,
                                  QJsonObject{{"list", list}, {"count", countOverride >= 0 ? countOverride : count}});
                });

    routes.post("/index.php/api/Pelvarin/delImageCaption",
                [&context](const httplib::Request &req, httplib::Response &res) {
                    QJsonObject body;
                    int id = 0;
                    // The tests stop at the first failure, so recordId() reads only from a body
                    // that was parsed. Both 7 and "7" arrive as id 7.
                    if (!jsonObjectBody(req, &body) || !isJsonInteger(body.value("uid"))
                        || !recordId(body.value("id"), &id)) {
                        replyBadRequest(res, QStringLiteral("uid and id must be numbers"));
                        return;
                    }
                    // The uid goes along with the id. NotFound and NotSaved get separate codes, so
                    // a client can tell a missing record from a deletion that could not be kept.
                    // There is no default case, which lets the compiler warn when an outcome is
                    // added.
                    switch (context.state.deleteRecord(body.value("uid").toInt(), id)) {
                    case ServiceState::Outcome::Done:
                        replyEnvelope(res, 200, QJsonObject());
                        break;
                    case ServiceState::Outcome::NotFound:
                        replyEnvelope(res, 404, QJsonObject(), QStringLiteral("no such record"));
                        break;
                    case ServiceState::Outcome::NotSaved:
                        replyEnvelope(res, kCodeNotSaved, QJsonObject(), QStringLiteral("cannot save the deletion"));
                        break;
                    }
                });

    // The forms carry their values unencoded and begin with "&"; every key must be there,
    // empty values are fine.
    routes.post("/index.php/api/index/bootRecord", [](const httplib::Request &req, httplib::Response &res) {
        // Only the presence of the keys is tested; the values are neither read nor stored. The
        // scanning record below is handled alike with its own keys.
        if (!hasFormKeys(req, {"sid", "deviceCode", "deviceAppVersion", "xfToken"})) {
            replyBadRequest(res, QStringLiteral("a boot record needs sid, deviceCode, deviceAppVersion and xfToken"));
            return;
        }
        replyEnvelope(res, 200, QJsonObject());
    });
    routes.post("/index.php/api/index/scanningRecordLogin", [](const httplib::Request &req, httplib::Response &res) {
        if (!hasFormKeys(req, {"uid", "sid", "deviceCode", "type", "channelNo", "scanStartTime", "scanEndTime",
                               "scanNum"})) {
            replyBadRequest(res, QStringLiteral("a scanning record lacks a key"));
            return;
        }
        replyEnvelope(res, 200, QJsonObject());
    });
}
