#pragma once
#include <QString>

class QWidget;

// When VAROTESK_FORM_SHOTS names a folder, saves a picture of the widget there as
// <name>.png (used by tests/screenshot-form); otherwise does nothing.
void saveFormShot(QWidget *widget, const QString &name);
