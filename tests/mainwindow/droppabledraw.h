#pragma once
#include "draw.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

// Qt hands a drop to the window only inside a real drag; the test calls the handlers itself,
// the drag's entry first, as a drag would.
class DroppableDraw : public draw
{
public:
    void dropPaths(const QStringList &paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        dragEnterEvent(&enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        dropEvent(&drop);
    }
};
