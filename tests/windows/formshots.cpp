#include "formshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

void saveFormShot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VAROTESK_FORM_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->show();
    QTest::qWait(200);
    QCoreApplication::processEvents();
    widget->grab().save(folder + "/" + name + ".png");
}
