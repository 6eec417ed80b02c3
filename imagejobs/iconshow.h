#pragma once
#include <QWidget>

// The body of a thumbnail tile: turns mouse entry, exit and left clicks into signals.
class IconShow : public QWidget
{
    Q_OBJECT
public:
    explicit IconShow(QWidget *parent = nullptr);

signals:
    void ShowLabel();
    void ShowPushButton();
    void ClickLabel();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
