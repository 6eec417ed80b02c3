/*
 * Shows a modal box and returns once it is closed, or passes the text and title to a function set
 * beforehand.
 */
#include "messagebox.h"

#include <QMessageBox>

namespace {
std::function<void(const QString &, const QString &)> &seam()
{
    static std::function<void(const QString &, const QString &)> instance;
    return instance;
}
} // namespace

namespace Platform {

void showMessageBox(const QString &text, const QString &title)
{
    if (seam()) {
        seam()(text, title);
        return;
    }
    // QMessageBox takes the title before the text, the reverse of this function's order.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
}

void setMessageBoxSeam(std::function<void(const QString &, const QString &)> value)
{
    seam() = std::move(value);
}

} // namespace Platform
