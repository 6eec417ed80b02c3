/*
 * Filters the application's events for drags and drops that carry URLs over the window's child
 * widgets, accepts them in the child's place and passes a drop's local paths to the handler.
 */
#include "filedroprouter.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

FileDropRouter::FileDropRouter(QWidget *window, Handler handler)
    : QObject(window)
    , m_window(window)
    , m_handler(std::move(handler))
{
    // On the application, so children made later (cells, tiles, AI pages) are covered too.
    qApp->installEventFilter(this);
}

QStringList FileDropRouter::localPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

bool FileDropRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The window's own events pass through to its own handling, and widgets of other top-level
    // windows are left alone.
    if (!widget || widget == m_window || widget->window() != m_window)
        return false;
    // Drag enter and move events derive from QDropEvent, so the cast fits all three types.
    auto *drag = static_cast<QDropEvent *>(event);
    if (!drag->mimeData() || !drag->mimeData()->hasUrls())
        return false;
    drag->acceptProposedAction();
    // A drop of web links alone still calls the handler, with an empty list.
    if (type == QEvent::Drop)
        m_handler(localPaths(drag->mimeData()));
    return true;
}
