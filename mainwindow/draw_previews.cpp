// Live previews of the current image.
#include "draw.h"
#include "ui_draw.h"

#include <QImageReader>
#include <QLabel>
#include <QPixmap>

void draw::showScaledPixmap(QLabel *label, const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void draw::previewRotate(const QString &, const QString &path)
{
    showScaledPixmap(ui->label, path);
}

void draw::previewBeautify()
{
    showScaledPixmap(ui->label, m_currentFile);
}

void draw::previewTextWatermark()
{
    showScaledPixmap(ui->label, m_currentFile);
}

void draw::previewImageWatermark()
{
    showScaledPixmap(ui->label, m_currentFile);
}

void draw::dealOriginal(int) {}
