#pragma once
#include "convertrunner.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The converter reads wildcards ("*", "?", "[...]"), "%" templates, "@" lists, "~" and
// a leading "-" in the file names it is given. It is therefore only ever handed names
// this program chose: every run starts in a private work folder, a source is reached
// through a plain-named link to it (a copy when no link can be made) that keeps a plain
// suffix, and an output through a plain-named link to its folder. A user's names then
// mean themselves, whatever they hold.
class ConverterFiles
{
public:
    // workFolder: a private folder that outlives this object's runs.
    explicit ConverterFiles(const QString &workFolder);
    ~ConverterFiles(); // removes its links and copies
    ConverterFiles(const ConverterFiles &) = delete;
    ConverterFiles &operator=(const ConverterFiles &) = delete;

    QString workFolder() const { return m_workFolder; }

    // The input argument that reads source (its first image for a multi-image file).
    // Empty, with *error set, when the source is gone (the text then says "No such file
    // or directory", as the converter would) or cannot be reached.
    QString input(const QString &source, QString *error = nullptr);

    // The argument that names path, a file whose name this program chose, through a link
    // to its folder; the same argument reads it back for a run in place. Empty, with
    // *error set, when the folder cannot be linked.
    QString output(const QString &path, QString *error = nullptr);

    // A run started in the work folder.
    ConvertRunner::Outcome runForOutcome(const QStringList &arguments,
                                         int startWaitMs = ConvertRunner::kDefaultStartWaitMs,
                                         int finishWaitMs = ConvertRunner::kDefaultFinishWaitMs) const;
    QString run(const QStringList &arguments,
                int startWaitMs = ConvertRunner::kDefaultStartWaitMs,
                int finishWaitMs = ConvertRunner::kDefaultFinishWaitMs) const;

    // Names this program chose contain only these: letters, digits, ".", "_" and "-",
    // never first a "-".
    static bool isPlainName(const QString &name);
    // The suffix of path (after its last ".") when it is plain ASCII letters and digits,
    // else an empty text.
    static QString plainSuffix(const QString &path);

private:
    QString newEntry(const QString &stem, const QString &suffix);

    QString m_workFolder;
    QHash<QString, QString> m_folderLinks; // output folder -> its link's name
    QHash<QString, QString> m_inputs;      // source -> its link's name
    QStringList m_entries;                 // everything made in the work folder
    int m_counter = 0;
};
