#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

class ConverterFiles;

// Estimates, file by file, how large each listed file would be after compression at
// one quality: compresses a temporary copy, measures it and reports its size text.
class MyThread : public QThread
{
    Q_OBJECT
public:
    explicit MyThread(QObject *parent = nullptr);
    ~MyThread() override;

    // paths in list order; quality as the compression job forms it ("50.0" keeps the
    // files' own sizes); the temporary copies go into a private folder inside workFolder.
    void setParameters(const QStringList &paths, const QString &qualityText, const QString &workFolderPath);
    void setKeepRunning(bool running);

signals:
    // The size text of one file ("1" or "2" when no size could be measured), and its path.
    void SendSize(QString num, QString path);
    void runFinish();

protected:
    void run() override;

private:
    QString measure(const QString &path, const QString &temp);
    QString makeWorkFolder();

    QStringList files;
    QString quality;
    QString workFolder;
    std::atomic<bool> keepRunning{true};
    // This estimate's own folder, so a superseded estimate never shares a file with the next.
    std::unique_ptr<QTemporaryDir> m_privateFolder;
    std::unique_ptr<ConverterFiles> m_converterFiles; // the names the converter is given
};
