#pragma once
#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;

// The title strip of a frameless window: icon, title and up to four window buttons. Its
// buttons only emit signals; the window decides what they do. Dragging the strip moves
// the window.
class MyTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit MyTitleBar(QWidget *parent);

    void setBackgroundColor(int r, int g, int b, bool transparent = false);
    void setTitleIcon(const QString &path, QSize size);
    void setTitleContent(const QString &text, int pointSize);
    // 0: minimise and close; 1: minimise, maximise (restore when maximised) and close;
    // 2: close only. Another value is kept and hides nothing.
    void setButtonType(int type);
    void applyButtonIcons();
    void loadStyleSheet(const QString &name);

signals:
    void signalButtonMinClicked();
    void signalButtonRestoreClicked();
    void signalButtonMaxClicked();
    void signalButtonCloseClicked();

private slots:
    void onButtonMinClicked();
    void onButtonRestoreClicked();
    void onButtonMaxClicked();
    void onButtonCloseClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initControls();

    QLabel *iconLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *buttonMin = nullptr;
    QPushButton *buttonRestore = nullptr;
    QPushButton *buttonMax = nullptr;
    QPushButton *buttonClose = nullptr;
    int colorR = 153;
    int colorG = 153;
    int colorB = 153;
    bool isTransparent = false;
    int buttonType = 1;
    bool isPressed = false;
    QPoint startMovePos;
};
