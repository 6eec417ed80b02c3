#pragma once
#include <QString>
#include <functional>

// The system message box of the original (MessageBoxW with one OK button): modal, no owner.
namespace Platform {
void showMessageBox(const QString &text, const QString &title);
// Tests see the box through this seam instead of a modal window; null restores the box.
void setMessageBoxSeam(std::function<void(const QString &text, const QString &title)> seam);
}
