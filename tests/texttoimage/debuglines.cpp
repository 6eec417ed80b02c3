/*
 * Puts a Qt message handler in front of the previous one and stores the message texts in a
 * process-wide list, locked because worker threads log too. The list and the saved handler are
 * shared, so two objects must not overlap.
 */
#include "debuglines.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

namespace {
QStringList g_messages;
QMutex g_lock;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // Released before the previous handler is called, so that handler runs without the lock.
        QMutexLocker lock(&g_lock);
        g_messages << text;
    }
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, text);
}
} // namespace

DebugLines::DebugLines()
{
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.*.debug=true"));
    QMutexLocker lock(&g_lock);
    g_messages.clear();
    g_previous = qInstallMessageHandler(collect);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
}

QString DebugLines::all() const
{
    QMutexLocker lock(&g_lock);
    return g_messages.join(QLatin1Char('\n'));
}
