/*
 * Sends the pictures of an image job to the step for its mode and gives the steps their shared
 * services: a private work folder, converter runs and the publishing of staged output.
 * setParameters must be called before start(), as run() reads the fields without a lock. run()
 * takes one picture or the list through runStep, and a converter run goes through runInto, which
 * stages, converts and publishes. The latest output path is kept in lastOutput, which Pushfinished
 * hands to the owner.
 */
#include "allpush.h"

#include "converterfiles.h"
#include "converterpath.h"
#include "modefolders.h"
#include "pixellimits.h"
#include "sourcereading.h"
#include "stagedoutput.h"
#include "uniqueoutputpath.h"
#include "watermarkdefaults.h"
#include "workfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>



AllPush::AllPush(QObject *parent)
    : QThread(parent)
{
    convertPath = Platform::converterPath();
    textStyle = WatermarkDefaults::textStyle();
    textColor = WatermarkDefaults::textColor();
    fontPath = WatermarkDefaults::fontPath();
    fontSize = WatermarkDefaults::fontSize();
    textOpacity = WatermarkDefaults::textOpacity();
    gravity = WatermarkDefaults::gravity();
    marginV = WatermarkDefaults::marginV();
    marginH = WatermarkDefaults::marginH();
    imageScale = WatermarkDefaults::imageScale();
    imageOpacity = WatermarkDefaults::imageOpacity();
}

AllPush::~AllPush()
{
    // The owner waits for the thread before deleting it; this only guards misuse.
    keepRunning = false;
    // keepRunning is looked at only between pictures, so this can last until the picture in hand
    // is done.
    wait();
    m_converterFiles.reset(); // its links live in the work folder
}

void AllPush::setParameters(const ImageJobParameters &parameters)
{
    // Replaces the whole parameter part at once, so the watermark defaults from the constructor
    // are overwritten too. convertPath belongs to this class and stays.
    static_cast<ImageJobParameters &>(*this) = parameters;
}

void AllPush::setKeepRunning(bool running)
{
    keepRunning = running;
}

QString AllPush::outputRootFolder() const
{
    return useCustomRoot ? customRoot : outputRoot;
}

QString AllPush::workFilePath(const QString &fileName)
{
    // Called for its side effect as well: a non-null answer means that m_workFolder has been made.
    if (!converterFiles())
        return QString();
    return m_workFolder->filePath(fileName);
}

QString AllPush::workFolderPath()
{
    return converterFiles() ? m_workFolder->path() : QString();
}

ConverterFiles *AllPush::converterFiles()
{
    // Made on first use and kept for later steps. A failure is not remembered, so the next call
    // tries again. The object stays owned here.
    if (!m_converterFiles) {
        if (!m_workFolder)
            m_workFolder = Platform::makePrivateWorkFolder(QStringLiteral("varotesk-job-"));
        if (!m_workFolder)
            return nullptr;
        m_converterFiles = std::make_unique<ConverterFiles>(m_workFolder->path());
    }
    return m_converterFiles.get();
}

QString AllPush::publishOutput(StagedOutput &staged)
{
    // Read before publish(), which may have to choose another name.
    const QString intended = staged.finalPath();
    const QString result = staged.publish();
    // lastOutput follows only when this was the step's real output. When compress first writes its
    // work file 5.jpg, lastOutput already names the final .jpg and must not change.
    if (result == QLatin1String("yes") && lastOutput == intended)
        lastOutput = staged.finalPath();
    return result;
}

QString AllPush::runConverter(const QString &input, const QStringList &options, const QString &output,
                              int startWaitMs, int finishWaitMs, bool optionsFirst)
{
    ConverterFiles *files = converterFiles();
    if (!files)
        return QStringLiteral("no work folder for the converter");
    QString error;
    const QString out = files->output(output, &error);
    if (out.isEmpty())
        return error;
    // A run in place reads its output file under the same name; it is upright already.
    const bool inPlace = input == output && QFileInfo::exists(output);
    const QString in = inPlace ? out : files->input(input, &error);
    if (in.isEmpty())
        return error;
    const QStringList read = inPlace ? QStringList{in} : QStringList{in} + SourceReading::upright();
    // The position matters to the converter: compress puts "-quality 25.5" before the input, while
    // resizing options must come after it, since they act on a picture already read.
    const QStringList arguments = optionsFirst ? options + read + QStringList{out} : read + options + QStringList{out};
    return files->run(arguments, startWaitMs, finishWaitMs);
}

QString AllPush::runInto(const QString &input, const QStringList &options, StagedOutput &staged,
                         int startWaitMs, int finishWaitMs, bool optionsFirst)
{
    // A caller may have prepared the output already and even written to it: resizeRotate puts an
    // icon's JPEG into the temporary file and then converts it in place.
    if (staged.temporaryPath().isEmpty()) {
        const QString failure = staged.prepare();
        if (!failure.isEmpty())
            return failure;
    }
    const QString result = runConverter(input, options, staged.temporaryPath(), startWaitMs, finishWaitMs, optionsFirst);
    if (result != QLatin1String("yes"))
        return result;
    return publishOutput(staged);
}

double AllPush::ratioOf(const QString &path)
{
    // The header is enough for the ratio; decode only when the reader cannot tell, and
    // never a picture too large to decode.
    QSize size = uprightSize(QDir::toNativeSeparators(path));
    if (!size.isValid())
        size = loadWithinPixelLimits(QDir::toNativeSeparators(path)).size();
    // 4000 x 3000 gives 1.333. A null image measures 0 x 0, and 0.0 / 0.0 is not a number, which
    // resizeRotate turns away when the ratio is to be kept.
    return static_cast<double>(size.width()) / static_cast<double>(size.height());
}

// One image of the job in modes 2 to 5; sourcePath is already set.
QString AllPush::runStep(const QString &source)
{
    switch (mode) {
    case JobModeFormat:
    case JobModeFormatAlt:
        // The only step here that gets its source as an argument; the others read sourcePath.
        return convertFormat(nameOfPath(source), source);
    case JobModeCompress:
        return compress(ModeFolders::compress());
    case JobModeSize:
        sizeName = nameOfPath(sourcePath);
        aspectRatio = ratioOf(sourcePath);
        return resizeRotate(ModeFolders::size(), sizeName);
    case JobModeBeautify:
        beautifyName = nameOfPath(sourcePath);
        return beautify(ModeFolders::beautify(), beautifyName);
    case JobModeWatermark:
        if (watermarkKind != 0)
            imageName = nameOfPath(sourcePath);
        else
            textName = nameOfPath(sourcePath);
        return watermark(ModeFolders::watermark());
    default:
        return QString();
    }
}

void AllPush::run()
{
    const bool knownMode = mode >= JobModeFormat && mode <= JobModeWatermark;
    if (single) {
        // An unknown mode does no work and reports an empty result text.
        const QString result = knownMode ? runStep(sourcePath) : QString();
        msleep(400);
        emit Pushfinished(lastOutput, 0, 0, result);
        return;
    }

    int num = 0;
    int failed = 0;
    if (knownMode) {
        for (const QString &path : qAsConst(paths)) {
            // In the format modes sourcePath keeps its old value, because the path is passed
            // along.
            if (mode != JobModeFormat && mode != JobModeFormatAlt)
                sourcePath = path;
            // "no", an error text and an empty answer all count as failed, and the list goes on
            // with the next picture.
            if (runStep(path) != QLatin1String("yes"))
                ++failed;
            // Sent before counting up: three pictures report 0, 1 and 2, and Pushfinished then
            // carries 3.
            emit PushSize(num);
            ++num;
            // Checked after the picture, so even a job stopped before it began handles its first
            // one, and num counts only pictures that were handled.
            if (!keepRunning)
                break;
        }
    }
    emit Pushfinished(lastOutput, num, failed, QString());
}
