// The job and notice windows: built once, hidden until their owner shows them.
#include "draw.h"

#include "jobwindows.h"
#include "noticewindows.h"

#include <QPushButton>

namespace {
// Adds to the flags that a window already has, so a stay-on-top flag set earlier survives.
// Changing window flags hides a visible widget, so this belongs before the first show.
void makeFloatingNotice(QWidget *window)
{
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setWindowFlag(Qt::SubWindow);
}
}

// The windows get no parent and the pointers are simply overwritten, so each call needs a
// deleteNoticeWindows before the next one.
void draw::buildNoticeWindows()
{
    m_errorPaint = new MyErrorPaint;
    makeFloatingNotice(m_errorPaint);
    connect(m_errorPaint->ui.pushButton, &QPushButton::clicked, m_errorPaint, &QWidget::close);

    m_exportInterface = new ExportInterface;
    m_exportInterface->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_exportInterface->ui.label_5->setText(QStringLiteral("正在导出图片，请稍等..."));
    m_exportInterface->ui.progressBar->setRange(0, 100);
    m_exportInterface->ui.progressBar->setValue(5);
    makeFloatingNotice(m_exportInterface);
    connect(m_exportInterface->ui.pushButton, &QPushButton::clicked, m_exportInterface, &QWidget::close);
    connect(m_exportInterface->ui.pushButton_2, &QPushButton::clicked, m_exportInterface, &ExportInterface::dealCancel);
    m_jobIdle = true;

    m_finished = new Finished;
    connect(m_finished->ui.pushButton_2, &QPushButton::clicked, m_finished, &Finished::dealPosition);
    makeFloatingNotice(m_finished);
    m_finished->setWindowFlag(Qt::WindowStaysOnTopHint);
    // With a direct connection, resetAndClose runs inside the click itself, before the button's
    // signal returns.
    connect(m_finished->ui.pushButton, &QPushButton::clicked, m_finished, &Finished::resetAndClose,
            Qt::DirectConnection);
    m_finished->ui.label_5->hide();
    m_finished->ui.label_3->show();
    m_finished->ui.label_4->show();

    m_addFileContent = new AddFileContent;

    m_isFull = new IsFull;
    makeFloatingNotice(m_isFull);
    connect(m_isFull->ui.pushButton, &QPushButton::clicked, m_isFull, &QWidget::close);

    m_errorImage = new ErrorImage;
}

void draw::buildUpdateNotice()
{
    m_upFrame = new UpFrame;
    connect(m_upFrame->ui.pushButton, &QPushButton::clicked, m_upFrame, &UpFrame::hideOnOk);
    m_upFrame->setFixedSize(250, 150);
    // setWindowFlags replaces the whole set of flags, so it has to come before makeFloatingNotice;
    // the other way round the frameless flag would be lost.
    m_upFrame->setWindowFlags(Qt::WindowStaysOnTopHint);
    makeFloatingNotice(m_upFrame);
}

// Hiding and deleting both work from this list. A new window has to be added here, and its pointer
// reset in deleteNoticeWindows.
QList<QWidget *> draw::noticeWindows() const
{
    return {m_errorPaint, m_exportInterface, m_finished, m_addFileContent, m_isFull, m_errorImage, m_upFrame};
}

void draw::hideNoticeWindows()
{
    for (QWidget *window : noticeWindows()) {
        if (window)
            window->hide();
    }
}

void draw::deleteNoticeWindows()
{
    // They have no parent; they go with the window so none is left open behind it.
    for (QWidget *window : noticeWindows())
        delete window;
    // With the pointers at null, a later hideNoticeWindows skips them and a second delete does
    // nothing.
    m_errorPaint = nullptr;
    m_exportInterface = nullptr;
    m_finished = nullptr;
    m_addFileContent = nullptr;
    m_isFull = nullptr;
    m_errorImage = nullptr;
    m_upFrame = nullptr;
}
