/*
 * A label that acts like a button, signalling on the left button's press rather than its release.
 */
#include "mylabel.h"

#include "logcategories.h"

#include <QMouseEvent>

MyLabel::MyLabel(QWidget *parent)
    : QLabel(parent)
{
}

void MyLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit SendClicked();
        qCDebug(lcAiTools) << "push";
    }
    // Runs for all buttons, so the label keeps QLabel's usual mouse handling.
    QLabel::mousePressEvent(event);
}
