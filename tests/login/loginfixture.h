#pragma once
#include "servicesprocess.h"
#include "testcerts.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <mutex>

// Debug lines of one logging category, collected while the object lives (the category's
// debug output is switched on for that time). Make it after QtTest has installed its own
// handler (in initTestCase or later); other messages go on to that handler.
class DebugLines
{
public:
    explicit DebugLines(const char *category = "varotesk.online");
    ~DebugLines();
    QStringList take();
    void clear() { take(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static DebugLines *s_current;
    static std::mutex s_mutex;

    QByteArray m_category;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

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
