#pragma once
#include <QString>
#include <QStringList>

// Lets tests answer the window's file and folder choosers without a modal dialog.
namespace DialogSeam {
// The next chooser returns this answer instead of opening (an empty text means "cancelled").
void presetAnswer(const QString &answer);
// True (with the answer) when a preset answer is waiting; it is used up.
bool takePresetAnswer(QString &answer);
}
