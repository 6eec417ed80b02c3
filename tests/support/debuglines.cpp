/*
 * Puts one static handler in front of Qt's message output; it stores chosen messages in the list
 * of the living object and passes others to the handler installed before. The constructor
 * registers the object, the destructor undoes that, and s_mutex guards the list against messages
 * from other threads.
 */
#include "debuglines.h"

#include <QLoggingCategory>

DebugLines *DebugLines::s_current = nullptr;
std::mutex DebugLines::s_mutex;

DebugLines::DebugLines(const char *category)
    : m_category(category)
{
    QLoggingCategory::setFilterRules(m_category.isEmpty() ? QStringLiteral("varotesk.*.debug=true")
                                                          : QString::fromLatin1(m_category) + QStringLiteral(".debug=true"));
    std::lock_guard<std::mutex> lock(s_mutex);
    s_current = this;
    // Installed under the lock, so a message from another thread waits until m_previous is set.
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

QString DebugLines::all() const
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return m_lines.join(QLatin1Char('\n'));
}

void DebugLines::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_current)
            return;
        const bool everything = s_current->m_category.isEmpty();
        const bool debugLine = type == QtDebugMsg;
        const bool ours = debugLine && context.category && s_current->m_category == context.category;
        if (everything || ours)
            s_current->m_lines.append(message);
        if (ours || (everything && debugLine))
            return;
        // Copied under the lock but called after its release, so the previous handler could itself
        // use take() or all().
        previous = s_current->m_previous;
    }
    if (previous)
        previous(type, context, message);
}
