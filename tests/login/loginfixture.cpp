#include "loginfixture.h"

#include "extratrust.h"
#include "programfolder.h"
#include "q_http.h"
#include "registrysettings.h"

#include <QDir>
#include <QLoggingCategory>

DebugLines *DebugLines::s_current = nullptr;
std::mutex DebugLines::s_mutex;

DebugLines::DebugLines(const char *category)
    : m_category(category)
{
    QLoggingCategory::setFilterRules(QString::fromLatin1(m_category) + QStringLiteral(".debug=true"));
    std::lock_guard<std::mutex> lock(s_mutex);
    s_current = this;
    m_previous = qInstallMessageHandler(handler);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(m_previous);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_current = nullptr;
    QLoggingCategory::setFilterRules(QString());
}

QStringList DebugLines::take()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    QStringList lines;
    lines.swap(m_lines);
    return lines;
}

void DebugLines::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_current)
            return;
        if (type == QtDebugMsg && context.category && s_current->m_category == context.category) {
            s_current->m_lines.append(message);
            return;
        }
        previous = s_current->m_previous;
    }
    if (previous)
        previous(type, context, message);
}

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
    q_http::instance().userServiceBase = m_services.base().toStdString();
    return true;
}

void LoginStandIn::writeRegistry(const QMap<QString, QString> &values)
{
    const auto registry = Platform::registrySettings();
    registry->clear();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isEmpty())
            registry->setValue(it.key(), it.value());
    }
    Platform::syncRegistry(*registry);
}
