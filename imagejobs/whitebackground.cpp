#include "whitebackground.h"

#include "pixellimits.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

bool formatDropsAlpha(const QByteArray &format)
{
    const QByteArray lower = format.toLower();
    return lower == "jpg" || lower == "jpeg" || lower == "jpe" || lower == "bmp" || lower == "xbm";
}

bool hasTransparency(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

QImage composedOnWhite(const QImage &image)
{
    if (!hasTransparency(image))
        return image;
    QImage page(image.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(image.dotsPerMeterX());
    page.setDotsPerMeterY(image.dotsPerMeterY());
    QPainter painter(&page);
    painter.drawImage(0, 0, image);
    painter.end();
    return page;
}

OpaqueInput::OpaqueInput(const QString &source, const QString &folder)
{
    // A JPEG holds no alpha: no need to decode it.
    if (QImageReader(source).format() == "jpeg") {
        m_path = source;
        return;
    }
    take(loadWithinPixelLimits(source), source, folder);
}

OpaqueInput::OpaqueInput(const QImage &decoded, const QString &source, const QString &folder)
{
    take(decoded, source, folder);
}

void OpaqueInput::take(const QImage &image, const QString &source, const QString &folder)
{
    m_path = source;
    if (!hasTransparency(image))
        return;
    m_path.clear();
    m_copy = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("opaque-XXXXXX.png")));
    if (!m_copy->open())
        return;
    QImageWriter writer(m_copy.get(), "png");
    if (!writer.write(composedOnWhite(image)) || !m_copy->flush() || m_copy->error() != QFileDevice::NoError)
        return;
    m_copy->close();
    m_path = m_copy->fileName();
}
