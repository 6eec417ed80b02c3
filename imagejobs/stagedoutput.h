#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// The output of one step, written first under a plain temporary name in its final
// folder (ending in the final suffix, from which the converter takes the format) and
// published under its final name only once it is complete. A step that fails leaves
// nothing behind.
class StagedOutput
{
public:
    enum class Publish {
        KeepExisting,   // never replace: a name taken meanwhile gets a further unique name
        ReplaceExisting // a work file of this program's own, such as a preview
    };

    explicit StagedOutput(const QString &finalPath, Publish publish = Publish::KeepExisting);
    ~StagedOutput(); // removes the temporary file and any numbered siblings unless published
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Checks the folder and picks the temporary name; an empty text when ready,
    // otherwise a failure text naming the folder.
    QString prepare();
    QString temporaryPath() const { return m_temporary; }
    QString finalPath() const { return m_final; }

    // Qt's writer into the temporary file; a format without alpha gets the picture as it
    // looks on white. False when any write or the close failed.
    bool writeImage(const QImage &image, const QByteArray &format);
    // A byte copy of source into the temporary file; false unless every byte arrived.
    bool copyFrom(const QString &source);

    // Publishes a complete, non-empty temporary file under the final name (or, with
    // KeepExisting, a further unique name when the final one was taken meanwhile, which
    // finalPath() then gives). Answers "yes" or a failure text.
    QString publish();

private:
    void discard();

    QString m_final;
    QString m_temporary;
    Publish m_publish;
    bool m_published = false;
};
