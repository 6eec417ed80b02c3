#pragma once
#include "servicesprocess.h"
#include "testcerts.h"

#include <QString>
#include <QTemporaryDir>

// A stand-in of the services started for one test program, trusted through its own CA,
// with a logged-in user whose token the test hands to the page or the thread.
class GenerationStandIn
{
public:
    // Certificates, the stand-in on port 0 and the extra CA; false with error().
    bool start();
    QString error() const { return m_error; }

    ServicesProcess &services() { return m_services; }
    QString base() const { return m_services.base(); }
    std::string caFile() const { return m_certs.caFile().toStdString(); }

private:
    TestCerts m_certs;
    QTemporaryDir m_data;
    ServicesProcess m_services;
    QString m_error;
};
