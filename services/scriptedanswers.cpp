/*
 * Holds a queue of scripted answers for each request path and plays them instead of a route's own
 * answer or on top of it. push() adds to a path's queue and take() removes the oldest entry; a
 * mutex guards the queues. applyBefore() then either fills the whole response or leaves it to the
 * route, and applyAfter() can spoil what the route has filled in.
 */
#include "scriptedanswers.h"

#include "ownsockets.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {
const char kNotFoundPage[] =
    "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";
const char kMovedPage[] =
    "<!DOCTYPE html>\n<html><head><title>302 Found</title></head><body><h1>Found</h1></body></html>\n";
} // namespace

// Fills the script for a known name; an unknown one returns false and leaves it untouched.
// "notfound" and "redirect" are no kinds of their own but ready-made answers, so kindName()
// reports both as "answer".
bool ScriptedAnswers::kindFromName(const std::string &name, Script *script)
{
    if (name == "answer") {
        script->kind = Kind::Answer;
    } else if (name == "stall") {
        script->kind = Kind::Stall;
    } else if (name == "drop") {
        script->kind = Kind::Drop;
    } else if (name == "cut") {
        script->kind = Kind::Cut;
    } else if (name == "flood") {
        script->kind = Kind::Flood;
    } else if (name == "notfound") {
        script->kind = Kind::Answer;
        script->status = 404;
        script->body = kNotFoundPage;
        script->contentType = "text/html; charset=utf-8";
    } else if (name == "redirect") {
        // No target is set here: applyBefore() sends a Location header only if the script carries
        // one.
        script->kind = Kind::Answer;
        script->status = 302;
        script->body = kMovedPage;
        script->contentType = "text/html; charset=utf-8";
    } else {
        return false;
    }
    return true;
}

const char *ScriptedAnswers::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Answer:
        return "answer";
    case Kind::Stall:
        return "stall";
    case Kind::Drop:
        return "drop";
    case Kind::Cut:
        return "cut";
    case Kind::Flood:
        return "flood";
    }
    return "";
}

void ScriptedAnswers::push(const std::string &path, const Script &script, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto &queue = m_queues[path];
    for (int i = 0; i < count; ++i)
        queue.push_back(script);
}

bool ScriptedAnswers::take(const std::string &path, Script *script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_queues.find(path);
    if (it == m_queues.end())
        return false;
    *script = it->second.front();
    // With two scripts queued, the first call leaves one, the second removes the path's entry with
    // the last script, and the third finds nothing and returns false.
    it->second.pop_front();
    if (it->second.empty())
        m_queues.erase(it);
    return true;
}

void ScriptedAnswers::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.clear();
}

void ScriptedAnswers::flood(const Script &script, httplib::Response &res)
{
    // One block of filler serves every write: the answer's size costs no memory here.
    static const std::string block(64 * 1024, ' ');
    const long long total = script.floodBytes;
    res.status = 200;
    // The providers run after this function has returned, so they carry their own copy of the
    // total, and the static block is still there for them. A total of 0 or less sets no end:
    // blocks go out until a write fails.
    const auto write = [total](size_t offset, httplib::DataSink &sink) {
        if (total > 0 && static_cast<long long>(offset) >= total)
            return false;
        size_t length = block.size();
        // The last write is shortened to land on the total: for 100000 bytes the first write sends
        // 65536 and the second 34464.
        if (total > 0)
            length = static_cast<size_t>(std::min<long long>(static_cast<long long>(length), total - static_cast<long long>(offset)));
        return sink.write(block.data(), length);
    };
    // A known total is announced as the content length. Without one, or when the script asks for
    // it, the answer goes out in chunks and the client is not told the size.
    if (total > 0 && !script.floodChunked) {
        res.set_content_provider(static_cast<size_t>(total), script.contentType.c_str(),
                                 [write](size_t offset, size_t, httplib::DataSink &sink) { return write(offset, sink); });
        return;
    }
    res.set_chunked_content_provider(script.contentType.c_str(), [write, total](size_t offset, httplib::DataSink &sink) {
        // A chunked answer has to be ended with done(), which sends the closing chunk. The false
        // that write() returns at the total would break the connection off instead.
        if (total > 0 && static_cast<long long>(offset) >= total) {
            sink.done();
            return true;
        }
        return write(offset, sink);
    });
}

// True means that the response is settled and the route must not run; false means that the route
// still has to answer.
bool ScriptedAnswers::applyBefore(const Script &script, const httplib::Request &req, httplib::Response &res)
{
    // The delay applies to every kind, so an answer or a drop can come late too. It holds the
    // calling thread for that time.
    if (script.stallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(script.stallMs));
    switch (script.kind) {
    case Kind::Answer:
        res.status = script.status;
        if (!script.location.empty())
            res.set_header("Location", script.location);
        res.set_content(script.body, script.contentType.c_str());
        return true;
    case Kind::Drop:
        // The status only completes the response object; the socket is already shut down, so the
        // client does not receive it.
        dropConnection(req);
        res.status = 500;
        return true;
    case Kind::Flood:
        flood(script, res);
        return true;
    // A stall has done its work with the delay above, and a cut needs the route's finished body,
    // which applyAfter() halves.
    case Kind::Stall:
    case Kind::Cut:
        return false;
    }
    return false;
}

void ScriptedAnswers::applyAfter(const Script &script, httplib::Response &res)
{
    if (script.kind != Kind::Cut)
        return;
    // The body moves to shared storage because the provider is called after this function has
    // returned and may be copied. res.body is left empty so that the provider supplies the
    // content.
    auto whole = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    if (type.empty())
        type = "application/octet-stream";
    // Setting the provider adds a Content-Type of its own, and the headers can hold a name twice,
    // so the old entry is removed after its value was read.
    res.headers.erase("Content-Type");
    // A body of 1001 bytes is announced as 1001 but gives a half of 500, so the client gets 500
    // bytes and then a closed connection.
    const size_t half = whole->size() / 2;
    // The whole length is announced; after half of it the provider gives up, which
    // closes the connection.
    res.set_content_provider(whole->size(), type.c_str(),
                             [whole, half](size_t offset, size_t length, httplib::DataSink &sink) {
                                 if (offset >= half)
                                     return false;
                                 sink.write(whole->data() + offset, std::min(length, half - offset));
                                 return true;
                             });
}

// The local port alone would also fit the listening socket and other clients' connections; the
// peer's port singles out this one. The socket is shut down but not closed, since the descriptor
// still belongs to httplib, which closes it itself.
void dropConnection(const httplib::Request &req)
{
    findOwnSocket([&req](int fd) {
        if (localPort(fd) != req.local_port || peerPort(fd) != req.remote_port)
            return false;
        shutdown(fd, SHUT_RDWR);
        return true;
    });
}
