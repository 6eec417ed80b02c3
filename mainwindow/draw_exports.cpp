// Mode pages, output folders and exports.
#include "draw.h"
#include "ui_draw.h"

#include "allpush.h"
#include "jobwindows.h"
#include "modefolders.h"

#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QUrl>

namespace {
// Switches the window between its tools, keeps the output folders and runs exports. showModePage
// stores the chosen tool in m_pageIndex, and jobParameters copies it into the job, so the tool on
// view decides what an export does. A row button, an icon or the whole list asks jobMayStart and
// then launchJob, which starts an AllPush worker. Its Pushfinished signal leads to dealAllPush,
// which frees the worker, makes the window idle again through endJobState and shows the result.
const int kCompressPage = 2;
const int kExpectedSizeColumn = 3;
const int kPathColumn = 5;
}

QString draw::pageHint(const QString &verb)
{
    return QStringLiteral("支持") + verb + QStringLiteral("的格式:jpg、jpeg、jpe、bmp、png、ico、xbm、webp");
}

// Returns true when there are files and the caller may draw a preview. With an empty list the
// mode, hint and column are still set, so files added later land on the chosen tool.
bool draw::showModePage(int mode, const QString &hint, int optionPage)
{
    ui->stackedWidget_6->setCurrentIndex(0);
    ui->label_56->setText(hint);
    m_pageIndex = mode;
    const bool hideExpected = mode != kCompressPage;
    ui->tableWidget->setColumnHidden(kExpectedSizeColumn, hideExpected);
    if (!m_hasFiles) {
        ui->stackedWidget_3->setCurrentIndex(1);
        return false;
    }
    ui->stackedWidget->setCurrentIndex(optionPage);
    if (m_thumbView) {
        ui->stackedWidget_2->setCurrentIndex(1);
    } else {
        ui->tableWidget->setColumnHidden(kExpectedSizeColumn, hideExpected);
        ui->stackedWidget_2->setCurrentIndex(0);
    }
    return true;
}

void draw::dealFormatConversion()
{
    if (showModePage(1, pageHint(QStringLiteral("转换")), 0))
        showScaledPixmap(ui->label, m_currentFile);
}

void draw::dealCompress()
{
    showModePage(kCompressPage, pageHint(QStringLiteral("压缩")), 1);
}

void draw::dealSize()
{
    if (!showModePage(3, pageHint(QStringLiteral("尺寸")), 2))
        return;
    if (!m_rotatePreview.isEmpty())
        previewRotate(m_rotateAngle, m_currentFile);
    else
        showScaledPixmap(ui->label, m_currentFile);
}

void draw::dealBeautify()
{
    if (!showModePage(4, pageHint(QStringLiteral("美化")), 3))
        return;
    if (!m_beautifyPreview.isEmpty() && !m_showOriginal)
        previewBeautify();
    else
        showScaledPixmap(ui->label, m_currentFile);
}

void draw::dealWatermark()
{
    if (!showModePage(5, pageHint(QStringLiteral("水印")), 4))
        return;
    // Page 0 is the text watermark, otherwise the image one applies; jobParameters sends this same
    // index as watermarkKind.
    if (ui->stackedWidget_5->currentIndex() == 0) {
        if (!m_textPreview.isEmpty() && !m_showOriginal)
            previewTextWatermark();
        else
            showScaledPixmap(ui->label, m_currentFile);
    } else {
        if (!m_imagePreview.isEmpty())
            previewImageWatermark();
        else
            showScaledPixmap(ui->label, m_currentFile);
    }
}

void draw::ensureOutputFolders()
{
    // The root must exist already; each level is made once, and the first failure ends the walk.
    const QString root = m_useCustomRoot ? m_customRoot : m_outputRoot;
    const QString base = root + QStringLiteral("/Zorvane");
    // mkdir makes a single level and fails when the parent is missing, so the base folder comes
    // first in the list.
    QStringList folders{base};
    // chopped(1) drops the last character of a mode folder, so one named "/a/b/" would be made as
    // the root plus "/a/b".
    for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size(),
                                  ModeFolders::beautify(), ModeFolders::watermark()})
        folders << root + folder.chopped(1);
    for (const QString &folder : qAsConst(folders)) {
        if (QDir(folder).exists())
            continue;
        if (!QDir().mkdir(folder))
            return;
    }
}

void draw::dealRoute()
{
    m_useCustomRoot = true;
    // The same folder dialog as the folder import.
    m_customRoot = chooseFolderForImport();
    // A cancelled dialog gives an empty path; the custom root then equals the default one, so
    // m_useCustomRoot can stay true.
    if (m_customRoot.isEmpty())
        m_customRoot = m_outputRoot;
    for (QLabel *label : {ui->label_8, ui->label_43, ui->label_48, ui->label_45, ui->label_50, ui->label_52, ui->label_54}) {
        label->setText(m_customRoot);
        label->setToolTip(label->text());
    }
    ensureOutputFolders();
}

void draw::dealOpenRoute()
{
    const QString root = ui->label_8->text();
    if (!root.isEmpty() && QDir(root).exists())
        QDesktopServices::openUrl(QUrl::fromLocalFile(root));
}

// Gathers the settings of the tools together, whichever page is shown, with mode naming the chosen
// one. It reads widgets, so it must run in the window's thread, before the worker starts.
ImageJobParameters draw::jobParameters(const QString &sourcePath, bool single) const
{
    ImageJobParameters p;
    p.mode = m_pageIndex;
    p.outputRoot = m_outputRoot;
    p.customRoot = m_customRoot;
    p.useCustomRoot = m_useCustomRoot;
    p.sourcePath = sourcePath;
    p.targetSuffix = m_targetSuffix;
    p.sizeName = m_rotatePreview;
    p.rotateAngle = m_rotateAngle;
    p.sizeMode = m_sizeMode;
    p.proportion = m_proportion;
    p.keepRatio = m_keepRatio;
    p.widthText = m_width;
    p.heightText = m_height;
    p.aspectRatio = m_aspectRatio;
    p.beautifyName = m_beautifyPreview;
    p.brightness = m_brightness;
    p.contrast = m_contrast;
    p.moonlight = m_moonlight;
    p.exposure = m_exposure;
    p.oilPaint = m_oilPaint;
    p.noise = m_noise;
    p.colorMode = m_colorMode;
    p.watermarkKind = ui->stackedWidget_5->currentIndex();
    p.picturePath = m_picturePath;
    p.textName = m_textPreview;
    p.textStyle = m_textStyle;
    p.textColor = m_textColor;
    p.fontPath = m_fontPath;
    p.fontSize = m_fontSize;
    p.textOpacity = m_textOpacity;
    p.text = m_text;
    p.gravity = m_gravity;
    p.marginV = m_marginV;
    p.marginH = m_marginH;
    p.imageName = m_imagePreview;
    p.imageScale = m_imageScale;
    p.imageOpacity = m_imageOpacity;
    p.compressLevel = m_compressLevel;
    for (const FileRecord &record : m_fileRecords)
        p.paths << record.path;
    p.single = single;
    // The size travels twice: widthText and heightText copy the window's fields, while these come
    // straight from the spin boxes.
    p.width = ui->spinBox->value();
    p.height = ui->spinBox_2->value();
    return p;
}

bool draw::jobMayStart()
{
    // A closing window starts nothing: its job state stays as it is.
    if (m_tearingDown)
        return false;
    refreshLoginState();
    // launchJob clears this flag and endJobState sets it, so a second export is refused while one
    // runs.
    return m_jobIdle;
}

void draw::launchJob(const QString &sourcePath, bool single)
{
    // A second single export waits for the worker of the first to be gone.
    if (single && m_jobThread)
        return;
    m_jobThread = new AllPush(this);
    m_jobThread->setParameters(jobParameters(sourcePath, single));
    // Only a whole-list export has a total, progress reports and a cancel link; a single one just
    // shows the window until it finishes.
    if (!single)
        m_exportInterface->total = m_fileRecords.size();
    m_exportInterface->show();
    m_exportInterface->raise();
    m_exportInterface->activateWindow();
    connect(m_jobThread, &AllPush::Pushfinished, this, &draw::dealAllPush);
    if (!single) {
        connect(m_jobThread, &AllPush::PushSize, m_exportInterface, &ExportInterface::GetShowSize);
        connect(m_exportInterface, &ExportInterface::SendCancel, m_jobThread, &AllPush::setKeepRunning);
    }
    m_jobThread->start(QThread::InheritPriority);
    // In time even after start(): a finish signal emitted in the worker's run() is queued and
    // handled only once this method has returned to the event loop.
    m_jobIdle = false;
    m_scanStart = QDateTime::currentDateTime();
    // Kept apart from m_pageIndex, because the user may switch tools before dealAllPush records
    // the job.
    m_scanMode = m_pageIndex;
}

void draw::dealExport()
{
    if (!jobMayStart())
        return;
    const FileRowEntry *entry = nullptr;
    for (const FileRowEntry &candidate : qAsConst(m_rowEntries)) {
        if (candidate.exportButton != nullptr && candidate.exportButton == sender()) {
            entry = &candidate;
            break;
        }
    }
    // Only a row's own button names a file to export.
    if (!entry)
        return;
    const QString path = entry->path;
    // Rows move up when a file is removed, so the row is looked up by path.
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem *item = ui->tableWidget->item(row, kPathColumn);
        if (item && item->text() == path) {
            ui->tableWidget->selectRow(row);
            break;
        }
    }
    launchJob(path, true);
}

void draw::dealAllDoing()
{
    if (!jobMayStart())
        return;
    launchJob(m_currentFile, false);
}

void draw::dealIconPush(QString path, QString)
{
    if (!jobMayStart())
        return;
    launchJob(path, true);
}

void draw::dealAllPush(QString lastname, int num, int falsenum, QString content)
{
    // A direct call has no AllPush sender; the cast then gives null, and only the state is reset
    // and the result shown.
    if (auto *worker = qobject_cast<AllPush *>(sender())) {
        worker->quit();
        worker->wait();
        worker->deleteLater();
        if (worker == m_jobThread)
            m_jobThread = nullptr;
    }
    // Runs before the teardown test, so a closing window hides the progress window as well.
    endJobState();
    if (m_tearingDown)
        return;

    m_finished->setResult(lastname, num, falsenum, content);
    m_finished->show();
    m_finished->raise();
    m_finished->activateWindow();

    m_scanEnd = QDateTime::currentDateTime();
    // A count of 0 is recorded as 1 and others go unchanged, so 0 gives 1 and 7 gives 7.
    sendScanningRecord(m_scanStart, m_scanEnd, num == 0 ? 1 : num, m_scanMode);
}

void draw::endJobState()
{
    m_exportInterface->hide();
    m_exportInterface->ui.stackedWidget->setCurrentIndex(0);
    m_exportInterface->total = 0;
    m_exportInterface->ui.label_5->setText(QStringLiteral("正在导出图片，请稍等..."));
    m_exportInterface->ui.progressBar->setRange(0, 100);
    m_exportInterface->ui.progressBar->setValue(5);
    m_exportInterface->ui.label_4->setText(QStringLiteral("1%"));
    m_jobIdle = true;
}
