#pragma once
#include <QLabel>

// A label that reports a left mouse press: tile pictures and preset pictures.
class MyLabel : public QLabel
{
    Q_OBJECT
public:
    explicit MyLabel(QWidget *parent = nullptr);

signals:
    void SendClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
