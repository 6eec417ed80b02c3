#pragma once
#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>

// Answers a test scripts for one route, queued per path and used up in order. They take
// the place of the route's own answer (or bend it) for as many requests as were queued.
class ScriptedAnswers
{
public:
    enum class Kind
    {
        Answer, // the given status, raw body and content type
        Stall,  // wait, then the route's own answer
        Drop,   // the connection is closed before any answer
        Cut,    // the route's own answer, its body cut after half its announced length
        Flood,  // status 200 and floodBytes filler bytes (0: without end), never held whole
    };

    struct Script
    {
        Kind kind = Kind::Answer;
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::string location; // sent as Location when not empty
        int stallMs = 0;      // waited before any kind
        long long floodBytes = 0;  // Flood: the body's length; 0 streams without end
        bool floodChunked = false; // Flood: no Content-Length, so the client learns the size only by counting
    };

    static bool kindFromName(const std::string &name, Script *script);
    static const char *kindName(Kind kind);

    void push(const std::string &path, const Script &script, int count);
    bool take(const std::string &path, Script *script);
    void clear();

    // Before the route's handler: true when the script answered (or dropped) the request.
    static bool applyBefore(const Script &script, const httplib::Request &req, httplib::Response &res);
    // After the route's handler, for kinds that bend its answer.
    static void applyAfter(const Script &script, httplib::Response &res);

private:
    static void flood(const Script &script, httplib::Response &res);

    std::mutex m_mutex;
    std::map<std::string, std::deque<Script>> m_queues;
};

// Shuts down the socket that carried req, so its client sees the connection end
// without an answer.
void dropConnection(const httplib::Request &req);
