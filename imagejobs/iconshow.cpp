/*
 * Turns mouse events into signals without arguments; a left click is reported on the press,
 * without waiting for the release.
 */
#include "iconshow.h"

#include <QMouseEvent>

IconShow::IconShow(QWidget *parent)
    : QWidget(parent)
{
}

void IconShow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit ClickLabel();
}

void IconShow::mouseReleaseEvent(QMouseEvent *)
{
}

void IconShow::enterEvent(QEvent *)
{
    emit ShowPushButton();
}

void IconShow::leaveEvent(QEvent *)
{
    emit ShowLabel();
}
