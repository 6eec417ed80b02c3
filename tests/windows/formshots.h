#pragma once
#include <QString>

class QRect;
class QWidget;

// When VAROTESK_FORM_SHOTS names a folder, saves a picture of the widget there as
// <name>.png (used by tests/screenshot-form); otherwise does nothing.
void saveFormShot(QWidget *widget, const QString &name);

// The same for an area of the screen, popups included.
void saveScreenShot(const QRect &area, const QString &name);
