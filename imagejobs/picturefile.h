#pragma once
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <memory>

// A picture opened once (Platform::openRegularFile) and read from that open file only:
// a FIFO or device is never opened blocking, and nothing swapped in after the open is
// read. The reader is chosen as Qt chooses it for a path: by the name's suffix when that
// reader can read the content, otherwise by the content.
//
// The picture is what a viewer shows: sizes and pixels are turned by its EXIF
// orientation (a phone's portrait photo is stored as landscape pixels plus a tag). A
// picture without the tag reads as it always did.
class PictureFile
{
public:
    explicit PictureFile(const QString &path);
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    // False when the path is no regular file (nothing was read).
    bool isOpen() const { return m_file != nullptr; }
    QFile *file() const { return m_file.get(); }

    // The size as it shows, from its header alone; invalid when the header does not
    // tell or the file is not open.
    QSize size();
    // The picture's format name as a reader on its path tells it; empty when no reader
    // can read it.
    QByteArray format();
    // Whether a reader can read it, judged once when it was opened (some readers judge
    // only at the start of the file).
    bool canRead() const;
    int imageCount();
    bool supportsAnimation();
    QImage::Format imageFormat();
    // The whole picture, upright; null when it cannot be read.
    QImage read();
    // The upright picture decoded straight to size (a JPEG is scaled while it is decoded).
    QImage readScaled(const QSize &size);

private:
    void makeReader(const QByteArray &format);
    // Whether the orientation turns the picture on its side (width and height swap).
    bool liesOnItsSide();

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QImageReader> m_reader;
    bool m_canRead = false;
};
