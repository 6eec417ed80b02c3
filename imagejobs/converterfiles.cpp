/*
 * Gives the converter plain names that stand for real paths, and starts its runs in the folder
 * where those names are valid. A source gets a link or copy of its own, while an output gets a
 * link to its folder, since the file itself may not exist yet. Both are remembered by absolute
 * path, so asking again reuses the name. The names are relative, so they mean something only to
 * runs started through this object and before it is destroyed.
 */
#include "converterfiles.h"

#include "firstimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

ConverterFiles::ConverterFiles(const QString &workFolder)
    : m_workFolder(workFolder)
{
}

ConverterFiles::~ConverterFiles()
{
    // Removing a link leaves its target alone. Output files are not in this list, so those written
    // straight into the work folder stay there.
    for (const QString &entry : qAsConst(m_entries))
        QFile::remove(QDir(m_workFolder).filePath(entry));
}

bool ConverterFiles::isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]*$"));
    // "." and ".." would match the pattern, so they are refused separately.
    return name != QLatin1String(".") && name != QLatin1String("..") && plain.match(name).hasMatch();
}

QString ConverterFiles::plainSuffix(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    // Cutting at the last slash first keeps a dot in a folder name from counting: "/a.b/photo" has
    // no suffix, "/a.b/photo.JPG" has "JPG".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString suffix = name.mid(dot + 1);
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

QString ConverterFiles::newEntry(const QString &stem, const QString &suffix)
{
    // One counter serves both stems, so the names run like "in-1.png", "to-2", "in-3.jpg". Numbers
    // whose name is already taken in the folder are skipped.
    for (;;) {
        QString name = stem + QLatin1Char('-') + QString::number(++m_counter);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        const QFileInfo info(QDir(m_workFolder).filePath(name));
        // exists() follows links and is false for one whose target is gone, so such a leftover has
        // to be caught by isSymLink().
        if (!info.exists() && !info.isSymLink()) {
            m_entries << name;
            return name;
        }
    }
}

QString ConverterFiles::input(const QString &source, QString *error)
{
    const QFileInfo info(source);
    if (!info.exists()) {
        if (error)
            *error = QStringLiteral("cannot read ") + source + QStringLiteral(": No such file or directory");
        return QString();
    }
    const QString absolute = info.absoluteFilePath();
    QString name = m_inputs.value(absolute);
    // A remembered name whose link no longer leads to a file is replaced by a new entry.
    if (name.isEmpty() || !QFileInfo::exists(QDir(m_workFolder).filePath(name))) {
        name = newEntry(QStringLiteral("in"), plainSuffix(absolute));
        const QString linkPath = QDir(m_workFolder).filePath(name);
        if (!QFile::link(absolute, linkPath) && !QFile::copy(absolute, linkPath)) {
            if (error)
                *error = QStringLiteral("cannot reach ") + source + QStringLiteral(" from the work folder ")
                    + m_workFolder;
            return QString();
        }
        // Stored only once the link or copy exists, so a failed attempt is tried afresh next time.
        m_inputs.insert(absolute, name);
    }
    return firstImageInput(name, absolute);
}

QString ConverterFiles::output(const QString &path, QString *error)
{
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    if (!isPlainName(fileName)) {
        if (error)
            *error = QStringLiteral("not a name the converter may be given: ") + fileName;
        return QString();
    }
    const QString folder = info.absolutePath();
    if (folder == QDir(m_workFolder).absolutePath())
        return fileName;
    QString link = m_folderLinks.value(folder);
    if (link.isEmpty()) {
        link = newEntry(QStringLiteral("to"), QString());
        if (!QFile::link(folder, QDir(m_workFolder).filePath(link))) {
            if (error)
                *error = QStringLiteral("cannot reach the folder ") + folder + QStringLiteral(" from the work folder ")
                    + m_workFolder;
            return QString();
        }
        m_folderLinks.insert(folder, link);
    }
    // An output "/pics/a.jpg" becomes, for example, "to-1/a.jpg".
    return link + QLatin1Char('/') + fileName;
}

ConvertRunner::Outcome ConverterFiles::runForOutcome(const QStringList &arguments, int startWaitMs,
                                                     int finishWaitMs) const
{
    return ConvertRunner::runForOutcome(arguments, startWaitMs, finishWaitMs, m_workFolder);
}

QString ConverterFiles::run(const QStringList &arguments, int startWaitMs, int finishWaitMs) const
{
    return runForOutcome(arguments, startWaitMs, finishWaitMs).text;
}
