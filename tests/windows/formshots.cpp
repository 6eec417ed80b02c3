/*
 * Saves PNG pictures of a widget or a screen area into the folder named by VAROTESK_FORM_SHOTS,
 * and does nothing when that variable is empty or unset.
 */
#include "formshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

void saveFormShot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VAROTESK_FORM_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->show();
    // Gives the widget time to be laid out and painted before it is grabbed.
    QTest::qWait(200);
    QCoreApplication::processEvents();
    widget->grab().save(folder + "/" + name + ".png");
}

void saveScreenShot(const QRect &area, const QString &name)
{
    const QString folder = qEnvironmentVariable("VAROTESK_FORM_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Window 0 means the whole screen, so other windows within the area appear too.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(folder + "/" + name + ".png");
}
