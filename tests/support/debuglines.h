#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects debug lines while the object lives, their output switched on for that time.
// Without a category: the lines of every varotesk category, and every other message as
// well (those still reach the previous handler too). With a category: only that
// category's debug lines; everything else goes on to the previous handler. Make it after
// QtTest has installed its own handler (in initTestCase or later), one at a time.
class DebugLines
{
public:
    explicit DebugLines(const char *category = nullptr);
    ~DebugLines();
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    // The lines so far, forgotten here.
    QStringList take();
    void clear() { take(); }
    // The lines so far, joined with newlines.
    QString all() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static DebugLines *s_current;
    static std::mutex s_mutex;

    QByteArray m_category;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
