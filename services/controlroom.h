#pragma once
#include "scriptedanswers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <httplib.h>

#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>

// The stand-in's test and local-use controls: scripted answers, made-up failures or
// stalls of a route, and the log of the requests the services answered.
class ControlRoom
{
public:
    struct Fault
    {
        std::string path; // "*" for every route
        int remaining = 1;
        int status = 0; // 0: after the stall, answer normally
        int stallMs = 0;
        int served = 0;
    };

    // Answers one routed request: a scripted answer or a fault when one is queued for
    // its path, else handler; then logs it.
    void answer(const httplib::Request &req, httplib::Response &res, const httplib::Server::Handler &handler);
    // scripted names the scripted answer that met the request, if any.
    void record(const httplib::Request &req, const httplib::Response &res, const char *scripted = nullptr);

    void addFault(const Fault &fault);
    void addScript(const std::string &path, const ScriptedAnswers::Script &script, int count);
    QJsonArray log() const;
    // Forgets the log, the faults and the scripts.
    void reset();

private:
    bool applyFault(const httplib::Request &req, httplib::Response &res);

    mutable std::mutex m_mutex;
    std::list<Fault> m_faults;
    ScriptedAnswers m_scripts;
    std::deque<QJsonObject> m_log;
    int m_sequence = 0;
};
