#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>

#include <sys/types.h>

// The current file scaled to the preview label, kept so that every text, picture and
// beautify preview of the same file starts from it instead of scaling the full picture
// again: a keystroke in the watermark text then costs only the drawing on the small copy.
// The kept copy holds the bytes the scaling run wrote (a few kilobytes, kept in memory),
// so a preview made from it is the one the run would have given. It is made again when the file, its size on the label,
// the file on disk or the kind of copy (the target's suffix, which decides its encoding)
// changes.
class ScaledCopyCache
{
public:
    // What a file on disk is: replaced or rewritten, it is another.
    struct FileStamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t bytes = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &other) const;
        static FileStamp of(const QString &path);
    };

    // Writes the kept copy of source at size into target; false when none is kept for
    // them (target is then untouched).
    bool copyTo(const QString &source, const QSize &size, const QString &target);
    // target has just been scaled from source to size: kept when the run replaced it,
    // which targetBefore (its stamp before the run) tells.
    void keep(const QString &source, const QSize &size, const QString &target, const FileStamp &targetBefore);
    void clear();

private:
    struct Key
    {
        QString source;
        FileStamp sourceStamp;
        QSize size;
        QString suffix;
        bool operator==(const Key &other) const;
    };
    Key keyFor(const QString &source, const QSize &size, const QString &target) const;

    QByteArray m_bytes;
    Key m_key;
    bool m_valid = false;
};
