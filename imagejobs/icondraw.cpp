/*
 * Fills and runs one thumbnail tile. setImage reserves an empty file, has the converter write a
 * scaled copy to it, and then loads that file into the picture label. A failed conversion is only
 * logged, and the tile still gets its name and path. Signals from the IconShow body switch the
 * stacked page between buttons and name, while clicks leave the tile as signals carrying the path
 * and name that setImage stored.
 */
#include "icondraw.h"
#include "ui_icondraw.h"

#include "converterfiles.h"
#include "convertrunner.h"
#include "logcategories.h"
#include "pixellimits.h"
#include "sourcereading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
constexpr int kButtonPage = 0;
constexpr int kNamePage = 1;

// A new, empty file of its own in folder, so two tiles never share a thumbnail.
QString reserveThumbnailFile(const QString &folder, const QString &suffix)
{
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("pixmap-XXXXXX.") + suffix));
    // Without this the file would be deleted when this local object is destroyed, and its name
    // could be given out again.
    file.setAutoRemove(false);
    // The X's in the template become a unique name only when the file is opened, so fileName() is
    // read after this.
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
    // A tile can be filled more than once; the earlier thumbnail goes first, because the member
    // overwritten below is the only record of its path.
    if (!thumbnailPath.isEmpty())
        QFile::remove(thumbnailPath);
    // The thumbnail's name is the converter's output name, so it holds nothing of the user's.
    QString suffix = ConverterFiles::plainSuffix(imagePath);
    // ImageMagick takes the output format from the suffix, so a source without a usable one gets a
    // PNG thumbnail.
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    thumbnailPath = reserveThumbnailFile(folder, suffix);
    makeThumbnail(imagePath);
    // This runs after a failed conversion too: an empty path or a file still at zero bytes loads
    // as a null pixmap, which clears any earlier picture.
    ui->label->setPixmap(QPixmap(thumbnailPath));

    // Polishing applies the style's font first, so the elision below measures the name in the font
    // it is drawn with.
    ui->label_2->ensurePolished();
    ui->label_2->setText(ui->label_2->fontMetrics().elidedText(imageName, Qt::ElideRight, ui->label_2->width()));
    ui->label_2->adjustSize();

    path = imagePath;
    name = imageName;
}

void IconDraw::makeThumbnail(const QString &source)
{
    if (thumbnailPath.isEmpty()) {
        qCDebug(lcJobs) << "Error starting process: " << "no thumbnail file";
        return;
    }
    if (!fitsPixelLimits(source)) {
        qCDebug(lcJobs).noquote() << "Error details: " + source + " claims more pixels than the converter's limits";
        return;
    }
    ConverterFiles files(QFileInfo(thumbnailPath).absolutePath());
    QString failure;
    const QString input = files.input(source, &failure);
    // A refused input also leaves output empty, so the one check below covers both names and
    // failure keeps the reason of whichever was refused.
    const QString output = input.isEmpty() ? QString() : files.output(thumbnailPath, &failure);
    if (output.isEmpty()) {
        qCDebug(lcJobs).noquote() << "Error details: " + failure;
        return;
    }
    // The "!" forces exactly 72x76, ignoring the aspect ratio: a 1000x500 picture is stretched to
    // fill the tile, where a plain 72x76 would give 72x36.
    const ConvertRunner::Outcome outcome =
        files.runForOutcome(QStringList{input} + SourceReading::upright()
                            + QStringList{QStringLiteral("-resize"), QStringLiteral("72x76!"), output});
    if (!outcome.started) {
        qCDebug(lcJobs).noquote() << "Error starting process: " + outcome.text;
        return;
    }
    if (!outcome.finished) {
        qCDebug(lcJobs).noquote() << "Error waiting for process to finish: " + outcome.text;
        return;
    }
    if (outcome.succeeded) {
        qCDebug(lcJobs) << "Image processing successful.";
        return;
    }
    // The exit code means something only for a run that finished, so the two cases above return
    // before it is logged.
    qCDebug(lcJobs).noquote() << "Image processing failed. Exit code: " + QString::number(outcome.exitCode);
    qCDebug(lcJobs).noquote() << "Error details: " + outcome.text;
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
