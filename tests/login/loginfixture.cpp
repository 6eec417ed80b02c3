/*
 * Brings up the local services for the login tests and points the client at them. The certificates
 * come first because both the trusted CA file and the services need them, and the program folder
 * is set before the registry is written into it. When a step fails, start returns false and leaves
 * the reason in m_error.
 */
#include "loginfixture.h"

#include "extratrust.h"
#include "programfolder.h"
#include "q_http.h"
#include "registrysettings.h"

#include <QDir>
#include <QLoggingCategory>

bool LoginStandIn::start(const QMap<QString, QString> &registry)
{
    if (!m_certs.generate()) {
        m_error = m_certs.error();
        return false;
    }
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    const QString data = m_work.filePath(QStringLiteral("services"));
    const QString program = m_work.filePath(QStringLiteral("program"));
    QDir().mkpath(data);
    QDir().mkpath(program);
    Platform::setProgramFolder(program);
    writeRegistry(registry);
    if (!m_services.start({m_certs.server().cert, m_certs.server().key, data, QString(), QString()})) {
        m_error = m_services.error();
        return false;
    }
    // The address is read only now because the port is known once the services run.
    q_http::instance().userServiceBase = m_services.base().toStdString();
    return true;
}

void LoginStandIn::writeRegistry(const QMap<QString, QString> &values)
{
    const auto registry = Platform::registrySettings();
    // Clearing first drops the keys of an earlier call that values no longer names.
    registry->clear();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isEmpty())
            registry->setValue(it.key(), it.value());
    }
    Platform::syncRegistry(*registry);
}
