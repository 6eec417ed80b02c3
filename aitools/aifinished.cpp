#include "aifinished.h"

#include "logcategories.h"
#include "resourceloading.h"

#include <QDesktopServices>
#include <QUrl>

AIFinished::AIFinished(QWidget *)
    : QWidget(nullptr)
{
    loadDrawResources();
    ui.setupUi(this);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &AIFinished::dealPath);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::SubWindow | Qt::WindowStaysOnTopHint);
    connect(ui.pushButton, &QPushButton::clicked, this, &QWidget::close);
}

void AIFinished::dealPath()
{
    const QString folder = m_path.left(m_path.lastIndexOf(QLatin1Char('/')));
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCDebug(lcAiTools) << "成功打开路径: " << folder;
    else
        qCDebug(lcAiTools) << "无法打开路径: " << folder;
    hide();
}
