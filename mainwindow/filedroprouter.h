#pragma once
#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

// Files dropped anywhere on a window go to the window's own drop handling, as the Windows
// build's drop message delivered them: no child widget (a line edit would take the path
// as text) ever receives a file drop.
class FileDropRouter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QStringList &paths)>;

    // Watches every widget of window; handler receives the local paths of each file drop
    // that lands on one of its children.
    FileDropRouter(QWidget *window, Handler handler);

    // The local files of a drop, in order.
    static QStringList localPaths(const QMimeData *mime);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Handler m_handler;
};
