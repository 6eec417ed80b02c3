/*
 * Shows a job's progress and then its verdict. ExportInterface turns each reported count into a
 * progress bar value and a line of text. Finished shows either two success labels or one failure
 * label, and keeps the last output name so that its button can open the folder.
 */
#include "jobwindows.h"
#include "resourceloading.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {
const QString successText = QStringLiteral("成功导出");
}

ExportInterface::ExportInterface(QWidget *parent)
    : QWidget(parent)
{
    loadDrawResources();
    ui.setupUi(this);
}

void ExportInterface::GetShowSize(int num)
{
    // With total at 0 the range is 0 to 0, which Qt draws as a busy indicator instead of a
    // percentage.
    ui.progressBar->setRange(0, total);
    ui.progressBar->setValue(num);
    ui.stackedWidget->setCurrentIndex(1);
    ui.label_5->setText(QStringLiteral("正在导出第") + QString::number(num) + "/" + QString::number(total)
                        + QStringLiteral("张图片，请稍等..."));
}

void ExportInterface::dealCancel()
{
    emit SendCancel(false);
}

Finished::Finished(QWidget *parent)
    : QWidget(parent)
{
    loadDrawResources();
    ui.setupUi(this);
}

void Finished::showSuccess(const QString &text)
{
    ui.label_4->setText(text);
    ui.label_3->show();
    ui.label_4->show();
    ui.label_5->hide();
}

void Finished::setResult(QString lastname, int num, int falsenum, QString content)
{
    this->lastname = lastname;
    // A batch in which no image succeeded failed as a whole, like a failed single job.
    if (num != 0 && num != falsenum) {
        // num counts the whole batch, failures included: 10 with 3 failed reads as 7 succeeded and
        // 3 failed.
        showSuccess(QStringLiteral("成功:") + QString::number(num - falsenum) + QStringLiteral(" 失败:")
                    + QString::number(falsenum));
        // Handles pending events at once, so the new labels can paint before the caller goes on;
        // other queued events run here too.
        QCoreApplication::processEvents();
    } else if (num != 0 || content != QLatin1String("yes")) {
        ui.label_3->hide();
        ui.label_4->hide();
        ui.label_5->setText(content.contains(QLatin1String("No such file or directory"))
                                ? QStringLiteral("源文件丢失")
                                : QStringLiteral("导出失败！"));
        ui.label_5->show();
    } else {
        showSuccess(successText);
    }
}

void Finished::dealPosition()
{
    const int slash = lastname.lastIndexOf('/');
    // "/out/a.jpg" opens "/out"; an empty name, or a file directly under "/", opens nothing.
    if (slash > 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(lastname.left(slash)));
    hide();
    showSuccess(successText);
}

void Finished::resetAndClose()
{
    showSuccess(successText);
    close();
}
