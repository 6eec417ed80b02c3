#include "controlroom.h"

#include "servicecontext.h"
#include "servicestate.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTextCodec>

#include <chrono>
#include <thread>

namespace {

QJsonValue textOrBase64(const std::string &bytes, QJsonObject &entry, const char *base64Key)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), int(bytes.size()), &state);
    if (state.invalidChars == 0)
        return text;
    entry.insert(base64Key, QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
    return QJsonValue();
}

constexpr int kMaxLogEntries = 10000;
constexpr size_t kMaxLoggedBody = 1024 * 1024;

int intParam(const httplib::Request &req, const char *name, int fallback)
{
    if (!req.has_param(name))
        return fallback;
    bool ok = false;
    const int value = QString::fromStdString(req.get_param_value(name)).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

bool ControlRoom::applyFault(const httplib::Request &req, httplib::Response &res)
{
    Fault hit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_faults.begin();
        while (it != m_faults.end() && it->path != "*" && it->path != req.path)
            ++it;
        if (it == m_faults.end())
            return false;
        ++it->served;
        hit = *it;
        if (--it->remaining <= 0)
            m_faults.erase(it);
    }
    if (hit.stallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(hit.stallMs));
    if (hit.status == 0)
        return false;
    replyJson(res, QJsonObject{{"code", hit.status}, {"msg", "made-up failure"}, {"fault", hit.served}}, hit.status);
    return true;
}

void ControlRoom::record(const httplib::Request &req, const httplib::Response &res)
{
    QJsonObject entry{{"method", QString::fromStdString(req.method)},
                      {"path", QString::fromStdString(req.path)},
                      {"target", QString::fromStdString(req.target)},
                      {"status", res.status}};
    QJsonArray headers;
    for (const auto &h : req.headers) {
        // httplib adds the socket's addresses as headers; they were never sent.
        if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" || h.first == "LOCAL_PORT")
            continue;
        headers.append(QJsonArray{QString::fromStdString(h.first), QString::fromStdString(h.second)});
    }
    entry.insert("headers", headers);
    QJsonObject params;
    for (const auto &p : req.params)
        params.insert(QString::fromStdString(p.first), QString::fromStdString(p.second));
    entry.insert("params", params);
    // Large bodies (pictures) are cut so a long local run does not hoard them.
    entry.insert("bodySize", double(req.body.size()));
    const std::string body = req.body.size() > kMaxLoggedBody ? req.body.substr(0, kMaxLoggedBody) : req.body;
    entry.insert("body", textOrBase64(body, entry, "bodyBase64"));
    QJsonArray files;
    for (const auto &f : req.files) {
        files.append(QJsonObject{
            {"name", QString::fromStdString(f.first)},
            {"filename", QString::fromStdString(f.second.filename)},
            {"size", double(f.second.content.size())},
            {"sha256", QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(f.second.content),
                                                                    QCryptographicHash::Sha256).toHex())}});
    }
    entry.insert("files", files);
    std::lock_guard<std::mutex> lock(m_mutex);
    entry.insert("seq", ++m_sequence);
    m_log.append(entry);
    // A long local run must not grow without bound.
    while (m_log.size() > kMaxLogEntries)
        m_log.removeFirst();
}

void ControlRoom::addRoutes(httplib::Server &control, ServiceState &state)
{
    control.Get("/ready", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("ok", "text/plain");
    });
    control.Get("/log", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        res.set_content(QJsonDocument(m_log).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    control.Post("/reset", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log = QJsonArray();
        m_faults.clear();
        res.set_content("ok", "text/plain");
    });
    // /fault?path=/index.php/...&status=500&count=2&stallMs=3000
    control.Post("/fault", [this](const httplib::Request &req, httplib::Response &res) {
        Fault fault;
        fault.path = req.has_param("path") ? req.get_param_value("path") : std::string("*");
        fault.remaining = intParam(req, "count", 1);
        fault.stallMs = intParam(req, "stallMs", 0);
        fault.status = intParam(req, "status", fault.stallMs > 0 ? 0 : 500);
        if (fault.remaining < 1) {
            res.status = 400;
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.push_back(fault);
        res.set_content("ok", "text/plain");
    });
    // /scan?scene=...&uid=1001&username=...: the user scans the QR code (newest without scene).
    control.Post("/scan", [&state](const httplib::Request &req, httplib::Response &res) {
        LoggedInUser user;
        user.id = intParam(req, "uid", 1001);
        user.username = req.has_param("username") ? QString::fromStdString(req.get_param_value("username"))
                                                  : QStringLiteral("本地用户");
        const QString scene = QString::fromStdString(req.get_param_value("scene"));
        if (!state.confirmScene(scene, user)) {
            res.status = 404;
            res.set_content("no such scene", "text/plain");
            return;
        }
        res.set_content("ok", "text/plain");
    });
    control.Get("/scene", [&state](const httplib::Request &, httplib::Response &res) {
        res.set_content(state.latestScene().toStdString(), "text/plain");
    });
}
