// Live previews of the current image: the page's options applied to a copy scaled to
// the preview label (the rotation works on the full-size file), all in the private
// preview folder. The converter sees only plain names there (convertintofile.h).
#include "draw.h"
#include "ui_draw.h"

#include "converterfiles.h"
#include "convertintofile.h"
#include "convertrunner.h"
#include "logcategories.h"
#include "picturefile.h"
#include "pixellimits.h"
#include "scaledcopycache.h"
#include "sourcereading.h"
#include "uniqueoutputpath.h"
#include "watermarkarguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

constexpr int kBrightnessFinishWaitMs = 120000;

// The text from the last "." on ("" without one is the whole path, as the checks expect).
QString dottedSuffix(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.')));
}

// The picture's size from its header; decoding the whole picture only for formats
// whose header does not tell. A picture beyond the pixel limits has no size.
QSize pictureSize(const QString &path)
{
    PictureFile picture(path);
    const QSize size = picture.size();
    if (size.isValid())
        return PixelLimits::system().allows(size) ? size : QSize();
    return picture.read().size();
}

QString decimal(double value)
{
    return QString::number(value, 'g', 6);
}

// The converter's options between its input and its output.
ConverterArguments around(const QStringList &options)
{
    return [options](ConverterFiles &, const QString &input, const QString &output) {
        return QStringList{input} + options + QStringList{output};
    };
}

// One preview run from source into target with options between them.
ConvertRunner::Outcome runPreviewStep(const QString &folder, const QString &source, const QString &target,
                                      const QStringList &options,
                                      int startWaitMs = ConvertRunner::kDefaultStartWaitMs,
                                      int finishWaitMs = ConvertRunner::kDefaultFinishWaitMs)
{
    return convertIntoFile(folder, source, target, around(options), startWaitMs, finishWaitMs);
}

} // namespace

QString draw::previewFilePath(const QString &sourcePath) const
{
    return m_tempDir + QLatin1Char('/') + nameOfPath(sourcePath);
}

void draw::showScaledPixmap(QLabel *label, const QString &path)
{
    // A large photo is decoded straight to the label's size instead of in full; one whose
    // header claims more than the pixel limits is not decoded at all.
    PictureFile picture(path);
    const QSize size = picture.size();
    if (!picture.isOpen() || !PixelLimits::system().allows(size))
        return;
    QImage image = size.isValid() && !size.isEmpty()
        ? picture.readScaled(size.scaled(label->size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)))
        : picture.read();
    if (image.isNull())
        return;
    if (!size.isValid())
        image = image.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(QPixmap::fromImage(image));
    label->setAlignment(Qt::AlignCenter);
}

void draw::convertFile(const QString &source, const QString &target)
{
    // The converter opens the source itself: it is handed only a picture that is one.
    if (!fitsPixelLimits(source))
        return;
    const ConvertRunner::Outcome outcome = runPreviewStep(m_tempDir, source, target, SourceReading::upright());
    if (!outcome.finished || outcome.succeeded)
        return;
    const QImage image = loadWithinPixelLimits(source);
    if (!image.isNull())
        image.save(target, suffixOf(target).toLatin1().constData());
}

void draw::previewResize(const QString &width, const QString &height, const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target,
                   SourceReading::upright()
                       + QStringList{QStringLiteral("-resize"), width + QLatin1Char('x') + height + QLatin1Char('!')});
}

double draw::makeScaledPreview(const QString &target)
{
    const QSize size = pictureSize(m_currentFile);
    if (size.isEmpty())
        return 0;
    const QSize scaled = size.scaled(ui->label->size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The file's copy at this size is kept (scaledcopycache.h): only its first preview scales the picture.
    if (!m_scaledCopies->copyTo(m_currentFile, scaled, target)) {
        const ScaledCopyCache::FileStamp before = ScaledCopyCache::FileStamp::of(target);
        previewResize(QString::number(scaled.width()), QString::number(scaled.height()), m_currentFile, target);
        m_scaledCopies->keep(m_currentFile, scaled, target, before);
    }
    return double(size.width()) / double(scaled.width());
}

void draw::previewRotate(const QString &angle, const QString &path)
{
    QString output = previewFilePath(m_currentFile);
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("xbm") || suffix == QLatin1String("XBM")) {
        output = m_tempDir + QLatin1Char('/') + nameWithoutSuffix(nameOfPath(m_currentFile)) + QStringLiteral(".png");
        const QImage image = loadWithinPixelLimits(m_currentFile);
        if (image.isNull() || !image.save(output, "PNG"))
            return;
    }
    m_rotatePreview = output;
    // Before any file is listed there is nothing to turn.
    if (path.isEmpty())
        return;
    if (!fitsPixelLimits(path))
        return;
    if (runPreviewStep(m_tempDir, path, output, SourceReading::upright() + QStringList{QStringLiteral("-rotate"), angle})
            .succeeded)
        showScaledPixmap(ui->label, output);
}

void draw::previewBrightnessContrast(const QString &brightness, const QString &contrast, const QString &source,
                                     const QString &target)
{
    // The first step, as in the job: a CMYK or grey copy is filtered as sRGB.
    runPreviewStep(m_tempDir, source, target,
                   SourceReading::toSrgb(SourceReading::coloursOf(source))
                       + QStringList{QStringLiteral("-brightness-contrast"), brightness + QLatin1Char('x') + contrast},
                   ConvertRunner::kDefaultStartWaitMs, kBrightnessFinishWaitMs);
}

void draw::previewBlueShift(const QString &value, const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target, {QStringLiteral("-blue-shift"), value});
}

void draw::previewExposure(const QString &value, const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target, {QStringLiteral("-evaluate"), QStringLiteral("Multiply"), value});
}

void draw::previewPaint(const QString &value, const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target, {QStringLiteral("-paint"), value});
}

void draw::previewGrayscale(const QString &value, const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target, {QStringLiteral("-grayscale"), value});
}

void draw::previewDepth8(const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target, {QStringLiteral("-depth"), QStringLiteral("8")});
}

void draw::previewNoise(const QString &value, const QString &source, const QString &target)
{
    runPreviewStep(m_tempDir, source, target, {QStringLiteral("-noise"), value}, ConvertRunner::kNoStartWait);
}

void draw::previewBeautify()
{
    m_beautifyPreview = previewFilePath(m_currentFile);
    if (m_showOriginal || m_currentFile.isEmpty())
        return;
    makeScaledPreview(m_beautifyPreview);

    // The job's order and skip values; every step runs whatever the earlier ones did.
    const QString &file = m_beautifyPreview;
    previewBrightnessContrast(m_brightness, m_contrast, file, file);
    if (m_moonlight != QLatin1String("0"))
        previewBlueShift(m_moonlight, file, file);
    if (m_exposure != QLatin1String("4"))
        previewExposure(m_exposure, file, file);
    if (m_oilPaint != QLatin1String("0"))
        previewPaint(m_oilPaint, file, file);
    if (m_colorMode == QLatin1String("color"))
        previewDepth8(file, file);
    else if (m_colorMode == QLatin1String("Rec709Luma") || m_colorMode == QLatin1String("Rec709Luminance"))
        previewGrayscale(m_colorMode, file, file);
    if (m_noise != QLatin1String("0"))
        previewNoise(m_noise, file, file);
    showScaledPixmap(ui->label, m_beautifyPreview);
}

QString draw::watermarkPreviewSource()
{
    // The watermarks draw on a PNG copy of an icon's first image.
    if (dottedSuffix(m_currentFile) != QLatin1String(".ico"))
        return m_currentFile;
    const QString png = m_tempDir + QStringLiteral("/1.png");
    convertFile(m_currentFile, png);
    return png;
}

void draw::previewTextWatermark()
{
    m_textPreview = previewFilePath(watermarkPreviewSource());
    const double factor = makeScaledPreview(m_textPreview);
    if (m_text.isEmpty() || m_showOriginal || factor == 0) {
        showScaledPixmap(ui->label, m_textPreview);
        return;
    }

    // The copy is smaller than the image by factor, so is the text.
    WatermarkArguments::TextOptions options;
    options.fontPath = m_fontPath;
    options.pointSize = decimal(m_fontSize.toInt() / factor);
    options.color = m_textColor;
    options.opacity = m_textOpacity;
    options.style = m_textStyle;
    options.gravity = m_gravity;
    options.marginH = m_marginH;
    options.marginV = m_marginV;
    options.text = m_text;
    // The scaled copy is upright already, and in the source's colour model.
    options.sourceOptions = SourceReading::toSrgb(SourceReading::coloursOf(m_textPreview));
    options.pinDensity = false;
    if (!WatermarkArguments::isTiled(m_textStyle))
        qCDebug(lcWindow) << "position ---" << m_gravity;

    const ConvertRunner::Outcome outcome = convertIntoFile(
        m_tempDir, m_textPreview, m_textPreview,
        [&options](ConverterFiles &, const QString &input, const QString &output) {
            return WatermarkArguments::text(input, options, output);
        });
    if (outcome.started)
        showScaledPixmap(ui->label, m_textPreview);
}

void draw::previewImageWatermark()
{
    m_imagePreview = previewFilePath(watermarkPreviewSource());
    const double factor = makeScaledPreview(m_imagePreview);
    const QString picture = ui->lineEdit_2->text();
    if (picture.isEmpty() || m_showOriginal || factor == 0) {
        showScaledPixmap(ui->label, m_imagePreview);
        return;
    }

    // The scaled picture belongs to this preview alone and goes with it.
    QTemporaryDir work(QDir(m_tempDir).filePath(QStringLiteral("watermark-XXXXXX")));
    if (!work.isValid())
        return;
    const QString scaled = work.filePath(QStringLiteral("resized_setphoto.png"));

    // Only a real picture reaches the converter; it is scaled like the image.
    if (WatermarkArguments::isReadablePicture(picture)) {
        const QSize size = pictureSize(picture);
        previewResize(decimal(size.width() / factor), decimal(size.height() / factor),
                      QFileInfo(picture).absoluteFilePath(), scaled);
    }

    const QString scale = m_imageScale;
    const QString opacity = m_imageOpacity;
    const ConvertRunner::Outcome scaling = convertIntoFile(
        work.path(), scaled, scaled,
        [&scale, &opacity](ConverterFiles &, const QString &input, const QString &output) {
            return WatermarkArguments::pictureScaling(input, scale, opacity, output);
        },
        ConvertRunner::kNoStartWait, ConvertRunner::kDefaultFinishWaitMs);
    if (!scaling.finished)
        return;
    const QStringList sourceOptions = SourceReading::toSrgb(SourceReading::coloursOf(m_imagePreview));
    const ConvertRunner::Outcome laying = convertIntoFile(
        m_tempDir, m_imagePreview, m_imagePreview,
        [this, &scaled, &sourceOptions](ConverterFiles &files, const QString &input, const QString &output) {
            const QString picture = files.input(scaled);
            if (picture.isEmpty())
                return QStringList();
            return WatermarkArguments::pictureComposite(input, sourceOptions, picture, m_gravity, m_marginH,
                                                        m_marginV, output);
        });
    if (!laying.started || !laying.finished)
        return;
    QFile::remove(scaled);
    showScaledPixmap(ui->label, m_imagePreview);
}

void draw::showPagePreview(const QString &path)
{
    switch (m_pageIndex) {
    case 0:
    case 1:
    case 2:
        showScaledPixmap(ui->label, path);
        break;
    case 3:
        previewRotate(m_rotateAngle, m_currentFile);
        break;
    case 4:
        previewBeautify();
        break;
    case 5:
        if (ui->stackedWidget_5->currentIndex() == 1)
            previewImageWatermark();
        else
            previewTextWatermark();
        break;
    default:
        break;
    }
}

void draw::dealOriginal(int num)
{
    if (num == 1) {
        m_showOriginal = true;
        showScaledPixmap(ui->label, m_currentFile);
        return;
    }
    m_showOriginal = false;
    showPagePreview(m_currentFile);
}
