/*
 * Builds the list of watermark fonts: the default font goes first, then the sorted matches of each
 * folder, all through one filter that drops missing files and repeats.
 */
#include "watermarkfont.h"

#include "programfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace Platform {

QString defaultWatermarkFont()
{
    const QString beside = QDir(programFolder()).filePath(QStringLiteral("simhei.ttf"));
    if (QFileInfo(beside).isFile())
        return beside;
    return QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
}

QStringList systemFontFolders()
{
    const QString home = QDir::homePath();
    return {QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts"),
            home + QStringLiteral("/.local/share/fonts"), home + QStringLiteral("/.fonts")};
}

QStringList watermarkFontFiles(const QStringList &folders)
{
    QStringList files;
    QSet<QString> seen;
    const auto take = [&files, &seen](const QString &path) {
        const QFileInfo info(path);
        // The canonical path resolves links, so two ways to one font share an identity; it is
        // empty for a missing file. The path listed is the first one met, not the resolved one.
        const QString identity = info.canonicalFilePath();
        if (!info.isFile() || identity.isEmpty() || seen.contains(identity))
            return;
        seen.insert(identity);
        files << path;
    };

    take(defaultWatermarkFont());
    for (const QString &folder : folders) {
        QStringList found;
        QDirIterator it(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.ttc")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            found << QFileInfo(it.next()).absoluteFilePath();
        // QDirIterator promises no order, so sorting keeps the list stable between runs.
        found.sort();
        for (const QString &path : qAsConst(found))
            take(path);
    }
    return files;
}

} // namespace Platform
