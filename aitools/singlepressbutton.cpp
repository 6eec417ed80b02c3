/*
 * Swallows double-click events through an event filter that is the button's child, so the filter
 * is destroyed with the button.
 */
#include "singlepressbutton.h"

#include <QAbstractButton>
#include <QEvent>

namespace {
class DoubleClickFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::MouseButtonDblClick; }
};
} // namespace

void ignoreDoubleClicks(QAbstractButton *button)
{
    button->installEventFilter(new DoubleClickFilter(button));
}
