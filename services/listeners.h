#pragma once
#include "updatescenario.h"

#include <QString>

#include <httplib.h>

#include <memory>
#include <vector>

// The stand-in's listeners on 127.0.0.1: the services' HTTPS port, the plain-HTTP
// control port, and for update scenarios a plain-HTTP listener and, when given a
// certificate, an HTTPS listener that clients must refuse. Each port is held by this
// process alone.
class Listeners
{
public:
    // Loads the certificates; false (after a message on stderr) when one does not load.
    bool create(const QString &cert, const QString &key, const QString &wrongCert, const QString &wrongKey);
    // Port 0 picks a free port. False, after a message such as "port 8443 is in use".
    bool bind(int wantedHttpsPort, int wantedControlPort);
    // Serves until every listener is stopped.
    void run();

    std::vector<httplib::Server *> all() const;
    QString httpsBase() const;
    UpdateScenario::Bases bases() const;

    std::unique_ptr<httplib::SSLServer> https;
    std::unique_ptr<httplib::Server> control;
    std::unique_ptr<httplib::Server> plain;
    std::unique_ptr<httplib::SSLServer> wrongCertificate;
    int httpsPort = 0;
    int controlPort = 0;
    int plainPort = 0;
    int wrongCertificatePort = 0;
};
