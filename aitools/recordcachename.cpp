#include "recordcachename.h"

#include "picturefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {
// Linux allows 255 bytes a name; leave room for the suffix.
constexpr int kMaxBaseBytes = 200;

bool isKnownSuffix(const QString &lower)
{
    return lower == QLatin1String("jpg") || lower == QLatin1String("jpeg") || lower == QLatin1String("png")
        || lower == QLatin1String("bmp");
}

// At most bytes UTF-8 bytes, cut at whole characters, never inside a surrogate pair.
QString cutToBytes(QString text, int bytes)
{
    while (text.toUtf8().size() > bytes) {
        text.chop(1);
        if (!text.isEmpty() && QChar(text.back()).isHighSurrogate())
            text.chop(1);
    }
    return text;
}

QString plainBase(const QString &ask)
{
    QString base;
    base.reserve(ask.size());
    for (const QChar c : ask) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            base.append(QLatin1Char('_'));
        else
            base.append(c);
    }
    for (int i = 0; i < base.size() && base.at(i) == QLatin1Char('.'); ++i)
        base[i] = QLatin1Char('_');
    if (base.toUtf8().size() > kMaxBaseBytes) {
        // The end of an "ask" is its time stamp: a cut name keeps a tag of the whole
        // "ask" instead, so two long names never share one file.
        const QString tag = QLatin1Char('~')
            + QString::fromLatin1(QCryptographicHash::hash(ask.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        base = cutToBytes(base, kMaxBaseBytes - tag.size()) + tag;
    }
    return base.isEmpty() ? QStringLiteral("_") : base;
}
} // namespace

QString recordTypeName(const QString &picturePath)
{
    PictureFile picture(picturePath);
    const QString format = QString::fromLatin1(picture.format()).toLower();
    if (format == QLatin1String("jpeg")) {
        const QString suffix = QFileInfo(picturePath).suffix().toLower();
        return suffix == QLatin1String("jpg") ? suffix : format;
    }
    return format == QLatin1String("png") || format == QLatin1String("bmp") ? format : QString();
}

QString recordCacheFileName(const QString &ask, const QString &typeName)
{
    const QString lower = typeName.toLower();
    return plainBase(ask) + QLatin1Char('.') + (isKnownSuffix(lower) ? lower : QStringLiteral("jpg"));
}

QString recordCachePathIn(const QString &cacheFolder, const QString &ask, const QString &typeName)
{
    return cacheFolder + QLatin1Char('/') + recordCacheFileName(ask, typeName);
}

bool isInsideCacheFolder(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath());
}
