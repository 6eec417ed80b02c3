/*
 * Lays two labels and four buttons in a row and turns clicks and drags on the strip into signals
 * or moves of the parent widget. The constructor builds the parts, then wires each button to a
 * slot that passes the click on as the bar's own signal. No field says whether the window is
 * maximised: the maximise and restore buttons swap visibility, and the mouse handlers read that.
 * Set the button type before applying icons, which are chosen by it. Painting fills the stored
 * colour and keeps the strip as wide as its parent.
 */
#include "mytitlebar.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
constexpr int kBarHeight = 50;

QPushButton *windowButton(QWidget *parent, const char *objectName, const QString &toolTip)
{
    auto *button = new QPushButton(parent);
    // The name is what a style sheet's #name selector matches, so renaming a button drops such
    // rules.
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(30, 30);
    button->setToolTip(toolTip);
    return button;
}

// The word picks the image from the resources: "min" gives :/icon/icon/min-1.png.
QString iconStyle(const char *word)
{
    return QStringLiteral("QPushButton{border-image: url(:/icon/icon/%1-1.png);}").arg(QLatin1String(word));
}
} // namespace

MyTitleBar::MyTitleBar(QWidget *parent)
    : QWidget(parent)
{
    // Must come first: the button pointers are null until it has run, and the connections below
    // need them.
    initControls();
    connect(buttonMin, &QPushButton::clicked, this, &MyTitleBar::onButtonMinClicked);
    connect(buttonRestore, &QPushButton::clicked, this, &MyTitleBar::onButtonRestoreClicked);
    connect(buttonMax, &QPushButton::clicked, this, &MyTitleBar::onButtonMaxClicked);
    connect(buttonClose, &QPushButton::clicked, this, &MyTitleBar::onButtonCloseClicked);
    loadStyleSheet(QStringLiteral("MyTitle"));
}

void MyTitleBar::initControls()
{
    iconLabel = new QLabel(this);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("TitleContent"));
    // The title takes all spare width, which keeps the buttons at the right edge.
    titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    buttonMin = windowButton(this, "ButtonMin", QStringLiteral("最小化"));
    buttonRestore = windowButton(this, "ButtonRestore", QStringLiteral("还原"));
    buttonMax = windowButton(this, "ButtonMax", QStringLiteral("最大化"));
    buttonClose = windowButton(this, "ButtonClose", QStringLiteral("关闭"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(iconLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(buttonMin);
    layout->addWidget(buttonRestore);
    layout->addWidget(buttonMax);
    layout->addWidget(buttonClose);
    layout->setContentsMargins(5, 10, 10, 0);
    layout->setSpacing(10);

    setFixedHeight(kBarHeight);
    setWindowFlags(Qt::FramelessWindowHint);

    // The casts give the braced list a single element type; mixed label and button pointers would
    // not compile.
    for (QWidget *part : {static_cast<QWidget *>(iconLabel), static_cast<QWidget *>(titleLabel),
                          static_cast<QWidget *>(buttonMin), static_cast<QWidget *>(buttonRestore),
                          static_cast<QWidget *>(buttonMax), static_cast<QWidget *>(buttonClose)})
        part->installEventFilter(this);
}

// A window whose content carries a graphics effect (the updater's drop shadow) repaints
// that content over the bounding rectangle of everything due for repainting, but paints
// this bar, which lies above it, only where the bar itself is due. A button repainted for
// focus, hover or a press together with a change lower in the window would leave the
// content's picture over the icon and the title. So whenever a part of the bar changes
// its look, the whole bar is repainted with it.
bool MyTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::EnabledChange:
    case QEvent::StyleChange:
    case QEvent::Show:
    case QEvent::Hide:
        // Only schedules the repaint, so several events in a row end in one.
        update();
        break;
    default:
        break;
    }
    // The base answers false, so the watched part still gets its event; true would swallow clicks.
    return QWidget::eventFilter(watched, event);
}

void MyTitleBar::loadStyleSheet(const QString &name)
{
    // "MyTitle" becomes :/Resources/MyTitle.css. A file that cannot be opened leaves the present
    // style as it is.
    QFile file(QStringLiteral(":/Resources/") + name + QStringLiteral(".css"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    // The style text ends at the first NUL byte; whatever follows is dropped.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // Appended, not replaced: sheets add up over calls, and of equally specific rules the later
    // one wins.
    setStyleSheet(styleSheet() + QString::fromLatin1(bytes));
}

// Components must lie in 0 to 255, as QColor treats others as an invalid colour.
void MyTitleBar::setBackgroundColor(int r, int g, int b, bool transparent)
{
    colorR = r;
    colorG = g;
    colorB = b;
    isTransparent = transparent;
    if (isTransparent) {
        for (QPushButton *button : {buttonMin, buttonRestore, buttonMax, buttonClose})
            button->setFlat(true);
    }
    update();
}

void MyTitleBar::setTitleIcon(const QString &path, QSize size)
{
    // Stretched to exactly this size, whatever the image's proportions. A path that yields no
    // image leaves the label empty.
    iconLabel->setPixmap(QPixmap(path).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void MyTitleBar::setTitleContent(const QString &text, int pointSize)
{
    QFont font = titleLabel->font();
    font.setPointSize(pointSize);
    titleLabel->setFont(font);
    titleLabel->setText(text);
}

// Types only hide buttons and show none again.
void MyTitleBar::setButtonType(int type)
{
    buttonType = type;
    switch (type) {
    case 0:
        buttonRestore->setVisible(false);
        buttonMax->setVisible(false);
        break;
    case 1:
        buttonRestore->setVisible(false);
        break;
    case 2:
        buttonMin->setVisible(false);
        buttonRestore->setVisible(false);
        buttonMax->setVisible(false);
        break;
    default:
        break;
    }
}

void MyTitleBar::applyButtonIcons()
{
    switch (buttonType) {
    case 0:
        buttonMin->setStyleSheet(iconStyle("min"));
        buttonClose->setStyleSheet(iconStyle("close"));
        break;
    case 1:
        buttonMin->setStyleSheet(iconStyle("min"));
        buttonMax->setStyleSheet(iconStyle("max"));
        buttonRestore->setStyleSheet(iconStyle("restore"));
        buttonClose->setStyleSheet(iconStyle("close"));
        break;
    case 2:
        buttonClose->setStyleSheet(iconStyle("close"));
        break;
    default:
        break;
    }
}

void MyTitleBar::onButtonMinClicked()
{
    emit signalButtonMinClicked();
}

void MyTitleBar::onButtonRestoreClicked()
{
    // Swapped before the signal goes out, so whoever receives it already finds the new state.
    buttonRestore->setVisible(false);
    buttonMax->setVisible(true);
    emit signalButtonRestoreClicked();
}

void MyTitleBar::onButtonMaxClicked()
{
    buttonMax->setVisible(false);
    buttonRestore->setVisible(true);
    emit signalButtonMaxClicked();
}

void MyTitleBar::onButtonCloseClicked()
{
    emit signalButtonCloseClicked();
}

void MyTitleBar::mousePressEvent(QMouseEvent *event)
{
    // A maximised window stays where it is.
    if (!(buttonType == 1 && !buttonMax->isVisible())) {
        isPressed = true;
        // Kept in screen coordinates: the bar travels with the window, so a position within the
        // bar would shift during the drag.
        startMovePos = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void MyTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (isPressed) {
        QWidget *window = parentWidget();
        if (window)
            window->move(window->pos() + (event->globalPos() - startMovePos));
        // Each event adds only the distance since the last one. With the window at (100,100), a
        // drag from (500,300) to (510,295) moves it to (110,95), and the next step counts from
        // (510,295).
        startMovePos = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void MyTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    isPressed = false;
    QWidget::mouseReleaseEvent(event);
}

void MyTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (buttonType == 1) {
        if (buttonMax->isVisible())
            onButtonMaxClicked();
        else
            onButtonRestoreClicked();
    }
    // Qt's default handler calls mousePressEvent, which now sees the swapped buttons: after
    // maximising no drag begins, after restoring one can.
    QWidget::mouseDoubleClickEvent(event);
}

void MyTitleBar::paintEvent(QPaintEvent *event)
{
    if (!isTransparent) {
        QPainter painter(this);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(rect()), 3, 3);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, QBrush(QColor(colorR, colorG, colorB, 255)));
    }
    // The comparison ends the cycle: a new width causes another paint, which then finds both
    // widths equal.
    if (parentWidget() && width() != parentWidget()->width())
        setFixedWidth(parentWidget()->width());
    QWidget::paintEvent(event);
}
