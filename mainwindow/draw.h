#pragma once
#include "buildsettings.h"
#include "filerecord.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "buildsettings.h"

class AboutMe;
class AddFileThread;
class AllPush;
class MyThread;
class ErrorImage;
class IsFull;
class MyErrorPaint;
class AddFileContent;
class UpFrame;
class ExportInterface;
class Finished;
class WordToImage;
class ImageAndWord;
class QGridLayout;
class QLabel;
class QMenu;
class QMouseEvent;
class QTableWidget;
class QTableWidgetItem;
class QTemporaryDir;
class QComboBox;
class ScaledCopyCache;
struct ImageJobParameters;
class QDragEnterEvent;
class QDropEvent;

namespace Ui {
class drawClass;
}

// The main window: file list, tool pages with their options and previews, and exports.
class draw : public QMainWindow
{
    Q_OBJECT
public:
    explicit draw(QWidget *parent = nullptr);
    ~draw() override;

    // The wake-up of a second start: minimise, then show normal again.
    void wakeFromSecondInstance();
    // Files dropped onto the window, as a drop of the file manager delivers them.
    void handleDroppedPaths(const QStringList &paths);

signals:
    void IconSizeFull();
    void SendWordToImageInit();

public slots:
    // Mode pages, output folders and exports.
    void dealFormatConversion();
    void dealCompress();
    void dealSize();
    void dealBeautify();
    void dealWatermark();
    // File list.
    void dealAddFile();
    // Options: target format.
    void dealTurn(int num);
    // Exports.
    void dealExport();
    // File list.
    void dealFolder();
    void dealDeleteAll();
    void dealDelete();
    // Exports and output folders.
    void dealAllDoing();
    void dealRoute();
    void dealOpenRoute();
    // Thumbnail grid.
    void dealShow();
    void dealIconPush(QString path, QString name);
    void dealIconDelete(QString path, QString name);
    void dealIconChose(QString path, QString name);
    // Previews.
    void dealOriginal(int num);
    // Compressed-size estimate.
    void ThreadFinished();
    void GetExpectSize(QString num, QString path);
    // End of a job.
    void dealAllPush(QString lastname, int num, int falsenum, QString content);
    void dealQuite() {}
    void dealSmill() {}
    void dealRowChange(QModelIndex current, QModelIndex previous);
    // File list.
    void onTableItemClicked(QTableWidgetItem *item);
    bool dealAddFileSize(QString dir, bool AllorSingle, QString name, QString size, QString filesize, bool jieguo);
    void dealAddFileSizeFinished();
    // Option pages.
    void dealImageRotate(int num);
    void dealImageType(int num);
    void dealImageProportion(int num);
    void dealImageCheck(int num);
    void dealImageWidth(int num);
    void dealImageHeight(int num);
    void dealBeautifyBright(int num);
    void dealBeautifyCompare(int num);
    void dealBeautifyMoon(int num);
    void dealBeautifyExposure(int num);
    void dealBeautifyPaint(int num);
    void dealBeautifyHotpixel(int num);
    void dealBeautifyColor(int num);
    void dealWaterWord(int num);
    void dealWaterWordType(int num);
    void dealWaterWordColor(int num);
    void dealWaterWordFront(int num);
    void dealWaterWordTransparent(int num);
    void dealWaterFrontSize(int num);
    void dealWaterWordChange(QString text);
    void dealWaterHeaderLeft(bool checked);
    void dealWaterHeaderMid(bool checked);
    void dealWaterHeaderRight(bool checked);
    void dealWaterMidLeft(bool checked);
    void dealWaterMidMid(bool checked);
    void dealWaterMidRight(bool checked);
    void dealWaterBottomLeft(bool checked);
    void dealWaterBottomMid(bool checked);
    void dealWaterBottomRight(bool checked);
    void dealWaterPositionH(int num);
    void dealWaterPositionV(int num);
    void dealWaterImage(int num);
    void dealWaterImageSize(int num);
    void dealWaterImageTranspatrent(int num);
    void dealWaterImageOpen();
    // Compressed-size estimate.
    void dealSliderValueChanged(int num);
    void onTimerTimeout();
    // Tool menu, web pages, update check, login and AI pages.
    void dealShowAboutDialog();
    void dealContactCustomerService();
    void dealCheckForUpdates();
    void dealOpenOfficialWebsite();
    void dealDenglu();
    void dealWordToImage();
    void dealImageAndWord();
    void dealShengCheng(int num);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public:
    // Construction, wiring and teardown.
    void connectSignals();
    void makeTempFolders();
    void styleFileTable();
    void confirmClose();
    // Stops and waits for every thread still running, so none outlives the window.
    void stopAllThreads();

    // File list.
    bool addImageFile(const QString &path, bool showErrors);
    QString readImageSize(const QString &path);
    void addTableRow(QTableWidget *table, const QString &name, const QString &dimensions, const QString &sizeText,
                     const QString &path, const QString &expectedSize);
    // A full list or a running import refuses another import, with its notice.
    bool refuseImport();
    void addDroppedPaths(const QStringList &paths);
    void removeFileRecord(const QString &path);
    void removeRowEntry(QObject *deleteButton);
    // A row's or a tile's delete: the count first, then the file's row, records and tiles.
    void lowerFileCount();
    void removeListedFile(const FileRowEntry &entry);
    void startImport(const QString &folder, const QStringList &files);
    void updateCountLabel();
    // The 50th file is the last: a further one shows IsFull and stops the import.
    bool refuseWhenFull();
    bool isListed(const QString &path) const;
    // Records, lists and previews one accepted file; countListedFile then counts it.
    void listFile(const QString &path, const QString &name, const QString &dimensions, const QString &sizeText);
    void countListedFile();
    void selectOptionPage();
    void refreshPreview(const QString &path);
    void showErrorNotice(const QString &text);
    void showIsFull();
    // The file and folder choosers; tests preset their answers through DialogSeam.
    QString chooseFileForImport();
    QString chooseFolderForImport();
    void buildNoticeWindows();
    void buildUpdateNotice();
    void deleteNoticeWindows();
    QList<QWidget *> noticeWindows() const;

    // Thumbnail grid.
    void addThumbnail(QGridLayout *grid, const QString &name, const QString &path);
    void clearThumbnailGrid();
    void fillThumbnailGrid();

    // Exports and output folders.
    void ensureOutputFolders();
    // The empty-list page's hint for a tool, such as "转换".
    static QString pageHint(const QString &verb);
    // Steps shared by the five page slots; false when the empty-list page shows instead.
    bool showModePage(int mode, const QString &hint, int optionPage);
    ImageJobParameters jobParameters(const QString &sourcePath, bool single) const;
    bool jobMayStart();
    void launchJob(const QString &sourcePath, bool single);
    // No job runs any more: the progress window is hidden and reset, a new job may start.
    void endJobState();
    // The notice and job windows are hidden with the window, so none keeps the program alive.
    void hideNoticeWindows();

    // Option pages.
    void showWatermarkKind(int kind, QComboBox *firedCombo);
    void previewWatermarkKind();
    void setGravity(const QString &gravity);
    // The watermark picture chooser; tests preset its answer through DialogSeam.
    QString choosePictureFile();

    // Live previews.
    void showScaledPixmap(QLabel *label, const QString &path);
    void previewRotate(const QString &angle, const QString &path);
    void previewBeautify();
    void previewTextWatermark();
    void previewImageWatermark();
    void convertFile(const QString &source, const QString &target);
    void previewResize(const QString &width, const QString &height, const QString &source, const QString &target);
    double makeScaledPreview(const QString &target);
    void previewBrightnessContrast(const QString &brightness, const QString &contrast, const QString &source,
                                   const QString &target);
    void previewBlueShift(const QString &value, const QString &source, const QString &target);
    void previewExposure(const QString &value, const QString &source, const QString &target);
    void previewPaint(const QString &value, const QString &source, const QString &target);
    void previewGrayscale(const QString &value, const QString &source, const QString &target);
    void previewNoise(const QString &value, const QString &source, const QString &target);
    void previewDepth8(const QString &source, const QString &target);
    // The preview folder's file named like source.
    QString previewFilePath(const QString &sourcePath) const;
    // The watermark previews' source: the current file, or a PNG of an icon's first image.
    QString watermarkPreviewSource();
    // The current page's preview of path (the effect, whatever the effect/original choice).
    void showPagePreview(const QString &path);

    // Watermark fonts.
    void loadFontList();
    QString fontDisplayName(const QString &family) const;
    // The folders searched for fonts; tests set their own (an empty list restores the system's).
    static QStringList fontFolders();
    static void setFontFoldersForTesting(const QStringList &folders);

    // Compressed-size estimate.
    QString sampleCompressedSize(const QString &path);
    void stopEstimateThreads();
    void startSizeEstimate(int level);

    // Login, statistics, update check, tool menu (each does its part when that part is present).
    void refreshLoginState();
    void dealLoginButton();
    void checkLoginToken();
    void createToolMenu();
    bool isFirstStartToday();
    void sendBootRecord();
    void showInstalledVersion();
    static bool makeFolder(const QString &path);
    // The update service's appVersion answer; empty after an error or a second's wait.
    QByteArray queryAppVersion(const QString &url);
    void showUpdateNotice();
    // Hides the window and starts the updater; shows the window again when it cannot start.
    bool startUpdater();
    // The record of one finished job; mode is the job's own mode, not the page shown now.
    void sendScanningRecord(const QDateTime &start, const QDateTime &end, int count, int mode);
    void createAiPages();
    void loginAndHandOver();
    // Ends the login and closes the window (here: the avatar's menu) it was chosen from.
    void logoutAndClose(QWidget *from);
    void showAccountMenu();
    void logIn();
    void handOverAndReload();
    void showLoginPrompts(bool show);
    void showLoginIcon();
    void chooseImageForPictureWords(const QString &path);

    Ui::drawClass *ui = nullptr;

    bool m_hasFiles = false;
    QList<FileRecord> m_fileRecords;
    QList<FileRowEntry> m_rowEntries;
    int m_fileCount = 0;
    int m_pageIndex = 0;
    QString m_currentFile;
    bool m_showOriginal = false;
    bool m_thumbView = false;
    QGridLayout *m_grid = nullptr;
    int m_gridCount = 0;
    QString m_outputRoot;
    QString m_customRoot;
    bool m_useCustomRoot = false;
    QString m_convertPath;
    QString m_tempDir;
    QString m_tempIcoDir;
    QString m_beautifyPreview;
    QString m_rotatePreview;
    QString m_textPreview;
    QString m_imagePreview;
    double m_aspectRatio = 0.0;
    double m_rowAspectRatio = 0.0;
    QString m_targetSuffix;

    // Option values, ready for the converter's command line.
    QString m_rotateAngle;
    QString m_sizeMode;
    QString m_proportion;
    bool m_keepRatio = false;
    QString m_width;
    QString m_height;
    QString m_brightness;
    QString m_contrast;
    QString m_moonlight;
    QString m_exposure;
    QString m_oilPaint;
    QString m_noise;
    QString m_colorMode;
    int m_watermarkKind = 0;
    QString m_picturePath;
    QString m_textStyle;
    QString m_textColor;
    QString m_fontPath;
    QString m_fontSize;
    QString m_textOpacity;
    QString m_text;
    QString m_gravity;
    QString m_marginV;
    QString m_marginH;
    QString m_imageScale;
    QString m_imageOpacity;

    QList<FontEntry> m_fonts;
    int m_compressLevel = 0;
    QDateTime m_lastSliderChange;
    bool m_estimatePending = false;
    QTimer m_estimateTimer;
    MyThread *m_estimateThread = nullptr;
    // Every estimate thread not yet finished: the current one and those it superseded.
    QList<MyThread *> m_estimateThreads;
    AllPush *m_jobThread = nullptr;
    AddFileThread *m_importThread = nullptr;
    bool m_jobIdle = true;
    // The window is closing: late reports of stopped threads change nothing.
    bool m_tearingDown = false;

    MyErrorPaint *m_errorPaint = nullptr;
    ExportInterface *m_exportInterface = nullptr;
    Finished *m_finished = nullptr;
    AddFileContent *m_addFileContent = nullptr;
    IsFull *m_isFull = nullptr;
    ErrorImage *m_errorImage = nullptr;
    UpFrame *m_upFrame = nullptr;
    QMenu *m_menu = nullptr;
    AboutMe *m_aboutMe = nullptr;
    QPoint m_dragOffset;
    int m_userId = 0;
    QDateTime m_scanStart;
    QDateTime m_scanEnd;
    // Mode of the running job, for its statistics record.
    int m_scanMode = 0;
    // Where the statistics records go; tests aim it at their own stand-in.
    std::string m_imageServiceBase = BuildSettings::imageServiceBase;
    QString m_today;
    WordToImage *m_wordToImage = nullptr;
    ImageAndWord *m_imageAndWord = nullptr;
    QString m_userName;
    QString m_avatarUrl;
    // Runs the login dialog; tests put their own answer here, as for the file choosers.
    std::function<void()> m_loginDialog;
    bool m_wordToImageFresh = true;
    bool m_imageAndWordFresh = true;
    QString m_appDir;
    // Addresses of the update service and the maker's pages; tests aim them elsewhere.
    QString m_updateServiceBase = QString::fromUtf8(BuildSettings::userServiceBase);
    QString m_webSiteBase = QString::fromUtf8(BuildSettings::webSiteBase);
    QString m_customerServicePageUrl = QString::fromUtf8(BuildSettings::customerServicePageUrl);
    bool m_updateCheckRunning = false;

private:
    // The two preview folders; removed with their contents when the window goes.
    std::unique_ptr<QTemporaryDir> m_tempFolder;
    std::unique_ptr<QTemporaryDir> m_tempIcoFolder;

public:
    // The current file scaled to the preview label, shared by the previews.
    std::unique_ptr<ScaledCopyCache> m_scaledCopies;
};
