#include "icondraw.h"
#include "ui_icondraw.h"

#include "convertrunner.h"
#include "magickescape.h"
#include "uniqueoutputpath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace {
constexpr int kButtonPage = 0;
constexpr int kNamePage = 1;

// A new, empty file of its own in folder, so two tiles never share a thumbnail.
QString reserveThumbnailFile(const QString &folder, const QString &suffix)
{
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("pixmap-XXXXXX.") + suffix));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}
}

IconDraw::IconDraw(QWidget *)
    : QMainWindow(nullptr)
    , ui(new Ui::IconDrawClass)
{
    ui->setupUi(this);
    connect(ui->pushButton, &QPushButton::clicked, this, &IconDraw::dealPush);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &IconDraw::dealDelete);
    connect(ui->centralWidget, &IconShow::ShowPushButton, this, &IconDraw::dealShowPushbutton);
    connect(ui->centralWidget, &IconShow::ShowLabel, this, &IconDraw::dealLabel);
    connect(ui->centralWidget, &IconShow::ClickLabel, this, &IconDraw::dealClicked);
    ui->stackedWidget->setCurrentIndex(kNamePage);
}

IconDraw::~IconDraw()
{
    if (!thumbnailPath.isEmpty())
        QFile::remove(thumbnailPath);
    delete ui;
}

void IconDraw::setImage(const QString &imageName, const QString &imagePath, const QString &folder)
{
    if (!thumbnailPath.isEmpty())
        QFile::remove(thumbnailPath);
    thumbnailPath = reserveThumbnailFile(folder, suffixOf(imagePath));
    makeThumbnail(imagePath);
    ui->label->setPixmap(QPixmap(thumbnailPath));

    ui->label_2->ensurePolished();
    ui->label_2->setText(ui->label_2->fontMetrics().elidedText(imageName, Qt::ElideRight, ui->label_2->width()));
    ui->label_2->adjustSize();

    path = imagePath;
    name = imageName;
}

void IconDraw::makeThumbnail(const QString &source)
{
    if (thumbnailPath.isEmpty()) {
        qDebug() << "Error starting process: " << "no thumbnail file";
        return;
    }
    const ConvertRunner::Outcome outcome = ConvertRunner::runForOutcome(
        {source, QStringLiteral("-resize"), QStringLiteral("72x76!"), MagickEscape::outputPath(thumbnailPath)});
    if (!outcome.started) {
        qDebug().noquote() << "Error starting process: " + outcome.text;
        return;
    }
    if (!outcome.finished) {
        qDebug().noquote() << "Error waiting for process to finish: " + outcome.text;
        return;
    }
    if (outcome.succeeded) {
        qDebug() << "Image processing successful.";
        return;
    }
    qDebug().noquote() << "Image processing failed. Exit code: " + QString::number(outcome.exitCode);
    qDebug().noquote() << "Error details: " + outcome.text;
}

void IconDraw::dealPush()
{
    emit Push(path, name);
}

void IconDraw::dealDelete()
{
    emit DeleteIcon(path, name);
}

void IconDraw::dealShowPushbutton()
{
    ui->stackedWidget->setCurrentIndex(kButtonPage);
}

void IconDraw::dealLabel()
{
    ui->stackedWidget->setCurrentIndex(kNamePage);
}

void IconDraw::dealClicked()
{
    emit Chose(path, name);
}
