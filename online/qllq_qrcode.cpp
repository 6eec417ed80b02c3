// Drawing of the login QR code with libqrencode.
#include "qllq.h"

#include "logcategories.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <qrencode.h>

#include <memory>

namespace {
constexpr int kVersion = 2; // libqrencode raises it as far as the text needs
// Non-zero keeps lower-case letters as they are; an address with changed case could lead
// elsewhere.
constexpr int kCaseSensitive = 1;

// Lets unique_ptr release the symbol through the library's own function on every return path.
struct QRcodeFree
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
} // namespace

void Qllq::paintQrCode(QString text, QLabel *label)
{
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, QRcodeFree> code(
        QRcode_encodeString(utf8.constData(), kVersion, QR_ECLEVEL_Q, QR_MODE_8, kCaseSensitive));
    if (!code) {
        // No symbol (an empty or too long text): nothing may be drawn.
        qCDebug(lcOnline) << "QR code not drawn: the text cannot be encoded, length" << utf8.size();
        // Also takes away a movie the label was showing, so no loading animation is left behind.
        label->clear();
        label->setVisible(true);
        return;
    }

    const int width = label->width();
    const int height = label->height();
    const int modules = code->width > 0 ? code->width : 1;
    // Modules may have fractional sizes: 25 modules across 180 pixels are 7.2 pixels wide each.
    // Width and height scale separately, so a label that is not square stretches the code.
    const double moduleWidth = double(width) / modules;
    const double moduleHeight = double(height) / modules;

    // An image with a zero side would be null and could not be painted on.
    QImage image(qMax(width, 1), qMax(height, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&image);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                // The lowest bit of each byte is the colour, 1 for black; the higher bits describe
                // the module's role.
                if (code->data[y * code->width + x] & 1)
                    painter.drawRect(QRectF(x * moduleWidth, y * moduleHeight, moduleWidth, moduleHeight));
            }
        }
    }
    label->setPixmap(QPixmap::fromImage(image));
    label->setVisible(true);
}
