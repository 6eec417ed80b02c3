#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

// Collects image files for the file list away from the GUI thread: walks a folder, or
// checks dropped paths (files and folders), and reports each accepted image one by one.
class AddFileThread : public QThread
{
    Q_OBJECT
public:
    explicit AddFileThread(QObject *parent = nullptr);
    ~AddFileThread() override;

    // A non-empty folder is scanned and files is ignored; flag comes back in every report.
    void setParameters(const QString &folder, const QStringList &files, bool flag);

    // The suffixes the file list takes, compared exactly ("JPG" is not one of them).
    static bool isAcceptedSuffix(const QString &suffix);

    // Tests shorten the pause between two reports; a negative value restores it.
    static void setReportPauseForTesting(int ms);

signals:
    // One image: absolute path, the flag, file name, dimensions text, size text, and
    // jieguo true when name, dimensions and size texts are all non-empty.
    void SendFileSize(QString path, bool flag, QString name, QString size, QString filesize, bool jieguo);
    // The run is over, also after a stop.
    void SendFileSizeFinished();

public slots:
    void SetStop();

protected:
    void run() override;

private:
    void scanFolder(const QString &folderPath);
    void reportFile(const QString &filePath);

    QString folder;
    QStringList files;
    bool passFlag = false;
    std::atomic<bool> stop{false};
    // Folders already walked in this run, by canonical path, so none is walked twice.
    QSet<QString> m_visitedFolders;
};
