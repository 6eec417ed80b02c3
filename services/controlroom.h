#pragma once
#include <QJsonArray>

#include <httplib.h>

#include <list>
#include <mutex>
#include <string>

class ServiceState;

// The stand-in's test and local-use controls: made-up failures or stalls of a route, and
// the log of every request the services answered. Reached over plain HTTP on loopback.
class ControlRoom
{
public:
    // Answers the request itself when a fault applies; false lets the request through.
    bool applyFault(const httplib::Request &req, httplib::Response &res);
    void record(const httplib::Request &req, const httplib::Response &res);
    void addRoutes(httplib::Server &control, ServiceState &state);

private:
    struct Fault
    {
        std::string path; // "*" for every route
        int remaining = 1;
        int status = 0;   // 0: after the stall, answer normally
        int stallMs = 0;
        int served = 0;
    };

    std::mutex m_mutex;
    std::list<Fault> m_faults;
    QJsonArray m_log;
    int m_sequence = 0;
};
