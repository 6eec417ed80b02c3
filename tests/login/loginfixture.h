#pragma once
#include "debuglines.h"
#include "servicesprocess.h"
#include "testcerts.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>


// A stand-in of the services on free ports with its own data folder, a program folder of
// its own (registry.ini), its CA trusted, and the user-service client aimed at it. The
// registry is written before the client is first used, so it starts with these values.
class LoginStandIn
{
public:
    bool start(const QMap<QString, QString> &registry = {});
    QString error() const { return m_error; }

    ServicesProcess &services() { return m_services; }
    TestCerts &certs() { return m_certs; }
    // Replaces registry.ini's values with these ("" keeps a value out of the file).
    void writeRegistry(const QMap<QString, QString> &values);

private:
    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
    QString m_error;
};
