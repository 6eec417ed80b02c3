/*
 * Turns request bodies into JSON or form values, writes replies, and registers routes on the
 * httplib server. Each handler goes through ControlRoom::answer, which gets the request, the
 * response and the handler itself. The constructor hooks the server before and after routing, so
 * oversized and unmatched requests are recorded too. A per-thread flag links the hooks and the
 * routed handlers: it is cleared before routing and set once a request has been recorded.
 */
#include "servicecontext.h"

#include "controlroom.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrlQuery>

#include <cstdlib>

void replyJson(httplib::Response &res, const QJsonObject &answer, int status)
{
    res.status = status;
    res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// Only the envelope carries the code. The HTTP status stays at replyJson's default 200, so a code
// of 400 still travels as HTTP 200.
void replyEnvelope(httplib::Response &res, int code, const QJsonValue &data, const QString &msg)
{
    replyJson(res, QJsonObject{{"code", code}, {"msg", msg.isEmpty() ? QStringLiteral("success") : msg},
                               {"data", data}});
}

// Anything that does not parse, or parses to an array, comes back as an empty object. Callers that
// must tell these apart use jsonObjectBody.
QJsonObject jsonBody(const httplib::Request &req)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
}

bool jsonObjectBody(const httplib::Request &req, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// toInt gives 0 for a number that is no int, so the comparison fails: 7 passes, 7.5 compares with
// 0 and does not. Whole numbers beyond int's range are turned down the same way.
bool isJsonInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == double(value.toInt());
}

bool hasFormKeys(const httplib::Request &req, std::initializer_list<const char *> keys)
{
    const QUrlQuery form(QString::fromUtf8(req.body.data(), int(req.body.size())));
    for (const char *key : keys) {
        if (!form.hasQueryItem(QString::fromLatin1(key)))
            return false;
    }
    return true;
}

void replyBadRequest(httplib::Response &res, const QString &why)
{
    replyEnvelope(res, 400, QJsonObject(), why);
}

QString header(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_header_value(name)).trimmed();
}

// FullyDecoded resolves percent escapes but leaves a plain "+" as it is, so both "%2B" and "+"
// come out as "+".
QString formValue(const httplib::Request &req, const char *key)
{
    const QUrlQuery form(QString::fromUtf8(req.body.data(), int(req.body.size())));
    return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

namespace {
// Set while a routed request is being answered, so the error handler does not log it twice.
thread_local bool t_recorded = false;
}

Routes::Routes(httplib::Server &server, ControlRoom &control)
    : m_server(server)
    , m_control(control)
{
    m_server.set_pre_routing_handler([&control](const httplib::Request &req, httplib::Response &res) {
        // Pool threads serve many requests, so the mark of the previous one must go first.
        t_recorded = false;
        // Refused on its announced length, before a byte of the body is read.
        const std::string length = req.get_header_value("Content-Length");
        // A request without a Content-Length passes here, as does one of exactly kMaxRequestBody.
        if (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > kMaxRequestBody) {
            // The unread body is still on the connection and would be taken for the next request
            // if it stayed open.
            res.set_header("Connection", "close");
            replyJson(res, QJsonObject{{"code", 413}, {"msg", "request body too large"}}, 413);
            control.record(req, res);
            // The error handler also runs for this 413 and would record it a second time.
            t_recorded = true;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Requests that match no route are logged too.
    m_server.set_error_handler([&control](const httplib::Request &req, httplib::Response &res) {
        if (!t_recorded)
            control.record(req, res);
    });
}

httplib::Server::Handler Routes::wrapped(httplib::Server::Handler handler)
{
    // The lambda keeps a reference to the control room, which must outlive the server, and its own
    // copy of the handler.
    ControlRoom &control = m_control;
    return [&control, handler](const httplib::Request &req, httplib::Response &res) {
        control.answer(req, res, handler);
        t_recorded = true;
    };
}

void Routes::get(const std::string &pattern, httplib::Server::Handler handler)
{
    m_server.Get(pattern, wrapped(std::move(handler)));
}

void Routes::post(const std::string &pattern, httplib::Server::Handler handler)
{
    m_server.Post(pattern, wrapped(std::move(handler)));
}

void Routes::del(const std::string &pattern, httplib::Server::Handler handler)
{
    m_server.Delete(pattern, wrapped(std::move(handler)));
}

void Routes::postLargeForm(const std::string &pattern, httplib::Server::Handler handler)
{
    ControlRoom &control = m_control;
    m_server.Post(pattern, [&control, handler](const httplib::Request &req, httplib::Response &res,
                                               const httplib::ContentReader &reader) {
        // Read through the content reader, which does not apply the form limit.
        httplib::Request whole = req;
        // The request is const and arrives without its body, so the pieces are gathered in a copy.
        // The handler can then use formValue as on any other route.
        reader([&whole](const char *data, size_t size) {
            whole.body.append(data, size);
            return true;
        });
        control.answer(whole, res, handler);
        t_recorded = true;
    });
}
