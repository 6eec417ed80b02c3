/*
 * Paints a diagonal gradient with a half-transparent ellipse in the middle and returns it as PNG
 * bytes; the colours are the first nine bytes of the seed's SHA-256, so equal arguments draw the
 * same picture.
 */
#include "pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

QByteArray makePicturePng(int width, int height, const QString &seed)
{
    const QByteArray digest = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256);
    // char may be signed: without the cast a byte of 0xF0 would reach QColor as -16.
    const auto byte = [&digest](int i) { return static_cast<uchar>(digest.at(i)); };
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(byte(0), byte(1), byte(2)));
    gradient.setColorAt(1, QColor(byte(3), byte(4), byte(5)));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(byte(6), byte(7), byte(8), 160));
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), width / 4.0, height / 4.0);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
