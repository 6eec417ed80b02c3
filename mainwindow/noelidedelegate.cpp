/*
 * Turns eliding off in a copy of the const option, then lets QStyledItemDelegate paint.
 */
#include "noelidedelegate.h"

void NoElideDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem whole(option);
    whole.textElideMode = Qt::ElideNone;
    QStyledItemDelegate::paint(painter, whole, index);
}
