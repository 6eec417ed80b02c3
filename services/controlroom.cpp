/*
 * Decides how a routed request is answered and keeps the record of it. A script queued for the
 * path comes first, then a fault, then the real handler, which some scripts and stall-only faults
 * still let run; the finished response is then logged. The faults, the log and its sequence number
 * are shared between server threads under m_mutex. That lock is not held while a handler runs, a
 * stall sleeps or a log entry is built, so a slow request does not hold up the others.
 */
#include "controlroom.h"

#include "servicecontext.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <chrono>
#include <thread>

namespace {

// A long local run or a flood of large requests must not grow the log without bound.
constexpr size_t kMaxLogEntries = 300;
// Larger bodies are logged by their length and SHA-256 only.
constexpr size_t kMaxLoggedBody = 64 * 1024;

// fromRawData wraps the string's memory without copying it, which is fine because the hash is
// finished before bytes can go away.
QString sha256Hex(const std::string &bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), int(bytes.size())), QCryptographicHash::Sha256)
            .toHex());
}

// A body is logged in one of three forms: text, Base64 if it is not UTF-8, or a hash if it is too
// large. bodySize is there in each case. Exactly 65536 bytes are still logged whole; 65537 are
// hashed.
void insertBody(const std::string &bytes, QJsonObject &entry)
{
    entry.insert("bodySize", double(bytes.size()));
    if (bytes.size() > kMaxLoggedBody) {
        entry.insert("bodySha256", sha256Hex(bytes));
        return;
    }
    // The state counts the sequences that cannot be decoded. Without it they would silently become
    // replacement characters and the logged text would differ from what was sent.
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), int(bytes.size()), &state);
    if (state.invalidChars == 0) {
        entry.insert("body", text);
        return;
    }
    // An explicit null marks a binary body; a hashed one has no "body" key at all.
    entry.insert("body", QJsonValue());
    entry.insert("bodyBase64", QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
}

} // namespace

void ControlRoom::answer(const httplib::Request &req, httplib::Response &res, const httplib::Server::Handler &handler)
{
    ScriptedAnswers::Script script;
    // take removes the choice from the fault path too: a scripted request leaves the queued faults
    // and their counts untouched.
    const bool scripted = m_scripts.take(req.path, &script);
    if (scripted) {
        // False means the script leaves the answering to the handler, whose finished response
        // applyAfter may then alter.
        if (!ScriptedAnswers::applyBefore(script, req, res)) {
            handler(req, res);
            ScriptedAnswers::applyAfter(script, res);
        }
    } else if (!applyFault(req, res)) {
        handler(req, res);
    }
    // Logged before the answer leaves, so a client that got it finds it in the log.
    record(req, res, scripted ? ScriptedAnswers::kindName(script.kind) : nullptr);
}

// Returns true when the response is complete and the handler must not run. The first queued fault
// that names the path or "*" wins, so an earlier "*" hides later, more specific ones until it is
// used up.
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
        // Counted before the copy, so with remaining at 2 the two answers carry "fault" 1 and 2,
        // and the second removes the entry. The copy is needed because the entry may be erased and
        // the lock is released before the stall.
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

void ControlRoom::record(const httplib::Request &req, const httplib::Response &res, const char *scripted)
{
    QJsonObject entry{{"method", QString::fromStdString(req.method)},
                      {"path", QString::fromStdString(req.path)},
                      {"target", QString::fromStdString(req.target)},
                      {"status", res.status}};
    // Pairs in an array keep each value of a repeated header. The params below go into an object,
    // where a repeated name keeps only its last value.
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
    insertBody(req.body, entry);
    QJsonArray files;
    for (const auto &f : req.files) {
        files.append(QJsonObject{{"name", QString::fromStdString(f.first)},
                                 {"filename", QString::fromStdString(f.second.filename)},
                                 {"size", double(f.second.content.size())},
                                 {"sha256", sha256Hex(f.second.content)}});
    }
    entry.insert("files", files);
    if (scripted)
        entry.insert("scripted", QString::fromLatin1(scripted));
    // The number is given and the entry stored under one lock, so the log's order and its "seq"
    // values agree. The 301st entry pushes out the oldest.
    std::lock_guard<std::mutex> lock(m_mutex);
    entry.insert("seq", ++m_sequence);
    m_log.push_back(entry);
    while (m_log.size() > kMaxLogEntries)
        m_log.pop_front();
}

void ControlRoom::addFault(const Fault &fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

void ControlRoom::addScript(const std::string &path, const ScriptedAnswers::Script &script, int count)
{
    m_scripts.push(path, script, count);
}

QJsonArray ControlRoom::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray entries;
    for (const QJsonObject &entry : m_log)
        entries.append(entry);
    return entries;
}

// The sequence number is not set back, so entries logged after a reset continue the earlier
// numbering.
void ControlRoom::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
    m_faults.clear();
    m_scripts.clear();
}
