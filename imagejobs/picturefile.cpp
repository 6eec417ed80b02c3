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
        m_reader = std::make_unique<QImageReader>(m_file.get(), path.mid(dot + 1).toLower().toLatin1());
        m_canRead = m_reader->canRead();
        if (m_canRead)
            return;
        m_file->seek(0);
    }
    m_reader = std::make_unique<QImageReader>(m_file.get());
    m_canRead = m_reader->canRead();
}

QSize PictureFile::size()
{
    return isOpen() ? m_reader->size() : QSize();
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
    m_reader->setScaledSize(size);
    return m_reader->read();
}
