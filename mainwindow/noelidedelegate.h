#pragma once
#include <QStyledItemDelegate>

// Draws every item with its whole text, never shortened with an ellipsis.
class NoElideDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~NoElideDelegate() override = default;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
