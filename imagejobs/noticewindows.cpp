/*
 * Builds the small notice windows. Each constructor calls loadDrawResources before it sets up its
 * form, and only ErrorImage also sets window flags and connects its own button here.
 */
#include "noticewindows.h"
#include "resourceloading.h"

ErrorImage::ErrorImage(QWidget *)
    : QWidget(nullptr)
{
    loadDrawResources();
    ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Adding to the present flags keeps those already set on the window.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::SubWindow);
    connect(ui.pushButton, &QPushButton::clicked, this, &QWidget::close);
}

void ErrorImage::setMessage(const QString &text)
{
    ui.label_3->setText(text);
}

IsFull::IsFull(QWidget *parent)
    : QWidget(parent)
{
    loadDrawResources();
    ui.setupUi(this);
}

MyErrorPaint::MyErrorPaint(QWidget *parent)
    : QWidget(parent)
{
    loadDrawResources();
    ui.setupUi(this);
}

AddFileContent::AddFileContent(QWidget *parent)
    : QWidget(parent)
{
    loadDrawResources();
    ui.setupUi(this);
}

UpFrame::UpFrame(QWidget *parent)
    : QWidget(parent)
{
    loadDrawResources();
    ui.setupUi(this);
}

void UpFrame::hideOnOk()
{
    // Hiding keeps the window and its form alive, so the same object can be shown again.
    hide();
}
