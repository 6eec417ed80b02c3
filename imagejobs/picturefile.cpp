#include "picturefile.h"

#include "regularfile.h"

PictureFile::PictureFile(const QString &path)
    : m_file(Platform::openRegularFile(path))
{
    if (!m_file)
        return;
    // A reader on a device has no name to take the suffix from.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) {
        makeReader(path.mid(dot + 1).toLower().toLatin1());
        if (m_canRead)
            return;
        m_file->seek(0);
    }
    makeReader(QByteArray());
}

void PictureFile::makeReader(const QByteArray &format)
{
    m_reader = std::make_unique<QImageReader>(m_file.get(), format);
    m_reader->setAutoTransform(true);
    m_canRead = m_reader->canRead();
}

bool PictureFile::liesOnItsSide()
{
    return m_reader->transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

QSize PictureFile::size()
{
    if (!isOpen())
        return QSize();
    // The header's size is the stored one; the turn is read from the header too, so
    // nothing is decoded.
    const QSize stored = m_reader->size();
    return stored.isValid() && liesOnItsSide() ? stored.transposed() : stored;
}

QByteArray PictureFile::format()
{
    if (!m_canRead)
        return QByteArray();
    // The content's own name ("jpeg" for a .jpg), as a reader on a path tells it; the
    // suffix's name only when the content does not tell.
    const qint64 position = m_file->pos();
    const QByteArray sniffed = QImageReader::imageFormat(m_file.get());
    m_file->seek(position);
    return sniffed.isEmpty() ? m_reader->format() : sniffed;
}

bool PictureFile::canRead() const
{
    return m_canRead;
}

int PictureFile::imageCount()
{
    return isOpen() ? m_reader->imageCount() : 0;
}

bool PictureFile::supportsAnimation()
{
    return isOpen() && m_reader->supportsAnimation();
}

QImage::Format PictureFile::imageFormat()
{
    return isOpen() ? m_reader->imageFormat() : QImage::Format_Invalid;
}

QImage PictureFile::read()
{
    return isOpen() ? m_reader->read() : QImage();
}

QImage PictureFile::readScaled(const QSize &size)
{
    if (!isOpen())
        return QImage();
    // The reader scales the stored pixels, then turns them.
    m_reader->setScaledSize(size.isValid() && liesOnItsSide() ? size.transposed() : size);
    return m_reader->read();
}
