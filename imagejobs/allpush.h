#pragma once
#include "convertrunner.h"
#include "imagejobparameters.h"

#include <QImage>
#include <QString>
#include <QThread>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

class ConverterFiles;
class OpaqueInput;
class StagedOutput;

// The worker thread of one image job: one operation over one image or the whole list.
// Every step answers a job result text: "yes", "no", or an error text.
class AllPush : public QThread, protected ImageJobParameters
{
    Q_OBJECT
public:
    explicit AllPush(QObject *parent = nullptr);
    ~AllPush() override;

    void setParameters(const ImageJobParameters &parameters);
    void setKeepRunning(bool keepRunning);

    // Output path chosen by the most recent step, also when that step failed.
    QString lastOutputPath() const { return lastOutput; }

signals:
    void Pushfinished(QString lastname, int num, int falsenum, QString content);
    void PushSize(int num);

protected:
    void run() override;

    // Format conversion, compression, resize and rotation.
    QString convertFormat(const QString &name, const QString &source);
    QString saveWithFallback(const QString &source, const QString &out);
    QString compress(const QString &folder);
    QString runQuality(const QString &in, const QString &out, const QString &quality);
    // What the converter reads to write a file without alpha from source (decoded: the
    // picture when already read); null when this job has no work folder.
    std::unique_ptr<OpaqueInput> opaqueInput(const QString &source, const QImage &decoded = QImage());
    // The converter writing staged from source as it looks on white.
    QString runOpaque(const QString &source, const QImage &decoded, StagedOutput &staged);
    QString resizeRotate(const QString &folder, const QString &name);

    // Beautify filter chain.
    QString beautify(const QString &folder, const QString &name);
    QString runBrightnessContrast(const QString &brightnessValue, const QString &contrastValue,
                                  const QString &in, const QString &out);
    QString runBlueShift(const QString &factor, const QString &in, const QString &out);
    QString runExposure(const QString &factor, const QString &in, const QString &out);
    QString runPaint(const QString &radius, const QString &in, const QString &out);
    QString runDepth8(const QString &in, const QString &out);
    QString runGrayscale(const QString &method, const QString &in, const QString &out);
    QString runNoise(const QString &radius, const QString &in, const QString &out);

    // Text and picture watermarks.
    QString watermark(const QString &folder);
    QString textWatermark(const QString &out);
    QString pictureWatermark(const QString &out);
    QString copyUnchanged(const QString &out);

    QString outputRootFolder() const;
    // Path of a work file in this job's private work folder (created on first use);
    // empty when no work folder can be made.
    QString workFilePath(const QString &fileName);
    // That work folder itself; empty when none can be made.
    QString workFolderPath();
    // The names the converter is given in this job (see converterfiles.h); null when no
    // work folder can be made.
    ConverterFiles *converterFiles();
    // Publishes a step's output; lastOutput follows it when it had to take another name.
    QString publishOutput(StagedOutput &staged);
    // One converter run from input (a source, a work file, or output itself for a run in
    // place) into output, a file whose name this program chose: "yes" or the failure text.
    // What it reads from elsewhere is turned upright first (SourceReading::upright).
    QString runConverter(const QString &input, const QStringList &options, const QString &output,
                         int startWaitMs = ConvertRunner::kDefaultStartWaitMs,
                         int finishWaitMs = ConvertRunner::kDefaultFinishWaitMs, bool optionsFirst = false);
    // Such a run into staged's temporary file, then staged published when it succeeded.
    QString runInto(const QString &input, const QStringList &options, StagedOutput &staged,
                    int startWaitMs = ConvertRunner::kDefaultStartWaitMs,
                    int finishWaitMs = ConvertRunner::kDefaultFinishWaitMs, bool optionsFirst = false);

    QString convertPath;
    QString lastOutput;
    std::atomic<bool> keepRunning{true};

private:
    QString runStep(const QString &source);
    static double ratioOf(const QString &path);

    std::unique_ptr<QTemporaryDir> m_workFolder;
    std::unique_ptr<ConverterFiles> m_converterFiles;
};
