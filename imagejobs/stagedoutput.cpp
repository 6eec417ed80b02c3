/*
 * Writes an output under a hidden temporary name beside its final place and renames it when it is
 * complete. prepare() must succeed first, since it sets the temporary path that the other steps
 * depend on. The content then comes from writeImage(), copyFrom() or a converter writing to that
 * path, and publish() checks and renames it. Until publish() succeeds, the destructor removes what
 * was written.
 */
#include "stagedoutput.h"

#include "converterfiles.h"
#include "regularfile.h"
#include "renamenoreplace.h"
#include "whitebackground.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cstdio>

namespace {

// Bounds the search for a free name in publish(), so a crowded folder ends in a failure text and
// not in an endless loop.
constexpr int kPublishTries = 20;

// The leading dot hides the file on Unix, which is why discard() has to list hidden files as well.
QString randomStem()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString stem = QStringLiteral(".varotesk-");
    for (int i = 0; i < 10; ++i)
        stem += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return stem;
}

// path with "_" and a number from 1000 to 9999 before its suffix, as a taken name gets.
QString withRandomNumber(const QString &path)
{
    // A dot at or before the last slash belongs to a folder or is absent, so the number goes at
    // the end: "/a.b/pic" may become "/a.b/pic_4821", and "/out/pic.png" may become
    // "/out/pic_4821.png".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = path.size();
    const int number = QRandomGenerator::global()->bounded(1000, 10000);
    return path.left(dot) + QLatin1Char('_') + QString::number(number) + path.mid(dot);
}

}

StagedOutput::StagedOutput(const QString &finalPath, Publish publish)
    : m_final(finalPath)
    , m_publish(publish)
{
}

StagedOutput::~StagedOutput()
{
    if (!m_published)
        discard();
}

// Success is an empty text here, while publish() answers "yes". On failure the temporary path
// stays empty, and writeImage(), copyFrom() and publish() then refuse to work.
QString StagedOutput::prepare()
{
    const QFileInfo finalInfo(m_final);
    const QString folder = finalInfo.absolutePath();
    const QFileInfo folderInfo(folder);
    const QString start = QStringLiteral("cannot write into the output folder ") + folder + QStringLiteral(": ");
    if (!folderInfo.exists())
        return start + QStringLiteral("the folder does not exist");
    if (!folderInfo.isDir())
        return start + QStringLiteral("it is not a folder");
    if (!folderInfo.isWritable())
        return start + QStringLiteral("the folder is not writable");

    const QString suffix = ConverterFiles::plainSuffix(m_final);
    for (;;) {
        QString name = randomStem();
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        const QString candidate = QDir(folder).filePath(name);
        const QFileInfo info(candidate);
        // exists() follows links and is false for a dangling one, so a link is asked about
        // separately to keep its name from being chosen.
        if (!info.exists() && !info.isSymLink()) {
            m_temporary = candidate;
            return QString();
        }
    }
}

bool StagedOutput::writeImage(const QImage &image, const QByteArray &format)
{
    if (m_temporary.isEmpty() || image.isNull())
        return false;
    // QSaveFile collects the data in a file of its own and puts it under the temporary name only
    // on commit, so a cancelled write leaves no partial file there.
    QSaveFile file(m_temporary);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(formatDropsAlpha(format) ? composedOnWhite(image) : image)) {
        file.cancelWriting();
        return false;
    }
    return Platform::commitWhole(file);
}

bool StagedOutput::copyFrom(const QString &source)
{
    if (m_temporary.isEmpty())
        return false;
    // Opened once as a regular file: a FIFO put in the source's place is not waited on.
    const auto opened = Platform::openRegularFile(source);
    if (!opened)
        return false;
    QFile &in = *opened;
    QSaveFile out(m_temporary);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    // Copies in pieces of 1 MiB, so memory use does not grow with the source.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // read() returns an empty chunk both at the end and on an error. Without this check a source
    // that failed halfway would be committed as a complete copy.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return Platform::commitWhole(out);
}

QString StagedOutput::publish()
{
    const QFileInfo written(m_temporary);
    if (m_temporary.isEmpty() || !written.isFile())
        return QStringLiteral("nothing was written for ") + m_final;
    if (written.size() <= 0)
        return QStringLiteral("an empty file was written for ") + m_final;

    if (m_publish == Publish::ReplaceExisting) {
        // rename() replaces an existing target in one step, so a reader of the final path finds
        // either the old file or the new one.
        if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_final).constData()) != 0)
            return QStringLiteral("cannot move the output to ") + m_final;
        m_published = true;
        return QStringLiteral("yes");
    }

    QString target = m_final;
    for (int attempt = 0; attempt < kPublishTries; ++attempt) {
        bool taken = false;
        const QString failure = Platform::renameWithoutReplace(m_temporary, target, &taken);
        if (failure.isEmpty()) {
            m_final = target;
            m_published = true;
            return QStringLiteral("yes");
        }
        // Only a taken name is worth another try; any other failure would meet the next name too.
        if (!taken)
            return QStringLiteral("cannot move the output to ") + target + QStringLiteral(": ") + failure;
        // Built from m_final, which changes only on success, so numbers do not pile up: a second
        // try gives "pic_1377.png", not "pic_4821_1377.png".
        target = withRandomNumber(m_final);
    }
    return QStringLiteral("no free name for ") + m_final;
}

void StagedOutput::discard()
{
    if (m_temporary.isEmpty())
        return;
    QFile::remove(m_temporary);
    // A converter that split a multi-image file wrote numbered files instead.
    const QFileInfo info(m_temporary);
    const QString stem = info.completeBaseName();
    const QStringList siblings = info.dir().entryList({stem + QStringLiteral("-*")}, QDir::Files | QDir::Hidden);
    for (const QString &sibling : siblings)
        QFile::remove(info.dir().filePath(sibling));
}
