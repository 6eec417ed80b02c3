#include "imageandword.h"

#include "buildsettings.h"
#include "httpclient.h"
#include "imageandwordbutton.h"
#include "imageandwordinit.h"
#include "imageandwordthread.h"
#include "logcategories.h"
#include "noticewindows.h"
#include "picturefile.h"
#include "programfolder.h"
#include "recordcachename.h"
#include "regularfile.h"
#include "resourceloading.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMovie>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr int kCards = 5;
constexpr qint64 kMaxFileBytes = 5 * 1024 * 1024;
constexpr int kMaxSide = 6000;
constexpr int kMinSide = 10;
constexpr int kPathTextWidth = 450;
constexpr int kDeleteTimeoutSeconds = 60;
const char kNoTextAnswer[] = "生成失败，请重试";

// Any count the service sends, INT_MAX and negatives too, gives a page count in range.
int pagesFor(int count)
{
    const qint64 pages = (qint64(qMax(0, count)) + kCards - 1) / kCards;
    return int(qBound<qint64>(1, pages, std::numeric_limits<int>::max()));
}
} // namespace

ImageAndWord::ImageAndWord(QWidget *)
    : QWidget(nullptr),
      m_visionHost(QString::fromUtf8(BuildSettings::visionServiceHost)),
      m_imageServiceBase(QString::fromUtf8(BuildSettings::imageServiceBase))
{
    loadDrawResources();
    useCjkFontForFormFamilies();
    ui.setupUi(this);

    m_cardLayout = new QVBoxLayout(ui.page);
    m_cardLayout->setAlignment(Qt::AlignTop);
    m_cardLayout->setContentsMargins(15, 5, 10, 5);
    m_cardLayout->setSpacing(20);
    for (int i = 0; i < kCards; ++i)
        createRecordCard(i);

    m_notice = new ErrorImage;
    connect(ui.pushButton_2, &QPushButton::clicked, this, &ImageAndWord::dealShengCheng);

    m_loadingMovie = new QMovie(QStringLiteral(":/draw/icon/q.gif"), QByteArray(), this);
    m_loadingMovie->start();
    connect(m_loadingMovie, &QMovie::updated, this, &ImageAndWord::dealAIMovie);
    ui.label_2->hide();

    connect(ui.pushButton, &QPushButton::clicked, this, &ImageAndWord::dealChoiceFile);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &ImageAndWord::dealBefore);
    connect(ui.pushButton_4, &QPushButton::clicked, this, &ImageAndWord::dealAfter);
    connect(ui.pushButton_5, &QPushButton::clicked, this, &ImageAndWord::SendDenglu);

    setupFolders();
    ui.label_5->setText(QStringLiteral("1"));
    ui.label_7->setText(QStringLiteral("1"));
    m_currentPage = 1;
    m_totalPages = 1;
}

ImageAndWord::~ImageAndWord()
{
    // No thread may outlive the page that parents it: end their requests, then wait.
    for (ImageAndWordInit *loader : qAsConst(m_loaders))
        loader->abort();
    if (m_visionThread)
        m_visionThread->requestStop();
    for (ImageAndWordInit *loader : qAsConst(m_loaders))
        loader->wait();
    if (m_visionThread)
        m_visionThread->wait();

    QDir temp(m_tempFolder);
    if (temp.exists()) {
        if (temp.removeRecursively())
            qCDebug(lcAiTools) << "文件夹及其内容删除成功";
        else
            qCDebug(lcAiTools) << "删除失败";
    } else {
        qCDebug(lcAiTools) << "文件夹不存在";
    }
    delete m_notice;
}

void ImageAndWord::setupFolders()
{
    const QString program = Platform::programFolder();
    m_cacheFolder = program + QStringLiteral("/Shengcheng");
    m_tempFolder = program + QStringLiteral("/linshi");
    for (const QString &folder : {m_cacheFolder, m_tempFolder}) {
        if (QDir().mkdir(folder))
            qCDebug(lcAiTools) << "文件夹创建成功！";
        else
            qCDebug(lcAiTools) << "文件夹创建失败（可能已存在或路径无效）";
    }
}

void ImageAndWord::createRecordCard(int index)
{
    auto *card = new ImageAndWordButton;
    card->setProperty("data", index);
    connect(card, &ImageAndWordButton::SendInfor, this, &ImageAndWord::dealButtonClicked);
    connect(card, &ImageAndWordButton::SendShanChu, this, &ImageAndWord::dealShanChu);
    m_cardLayout->insertWidget(0, card);
    if (m_cardLayout->count() > kCards) {
        QLayoutItem *extra = m_cardLayout->takeAt(kCards);
        delete extra->widget();
        delete extra;
    }
}

ImageAndWordButton *ImageAndWord::cardAt(int position) const
{
    QLayoutItem *item = position >= 0 && position < m_cardLayout->count() ? m_cardLayout->itemAt(position) : nullptr;
    return item ? qobject_cast<ImageAndWordButton *>(item->widget()) : nullptr;
}

void ImageAndWord::showNotice(const QString &text)
{
    m_notice->ui.label_3->setText(text);
    QApplication::processEvents();
    m_notice->show();
    m_notice->raise();
    m_notice->activateWindow();
}

QString ImageAndWord::detectImageFormat(PictureFile &picture, const QString &path)
{
    const QString format = QString::fromLatin1(picture.format());
    qCDebug(lcAiTools) << "File:" << path;
    qCDebug(lcAiTools) << "Declared extension:" << QFileInfo(path).suffix();
    qCDebug(lcAiTools) << "Actual format:" << format;
    return format;
}

bool ImageAndWord::checkImageFile(const QString &path, QImage *decoded)
{
    // Opened once, and that open is the check: a FIFO or device named like a picture
    // would hold the page in its open, so it is refused as no picture format.
    PictureFile picture(path);
    if (!picture.isOpen()) {
        showNotice(QStringLiteral("格式错误!"));
        return false;
    }
    QString format = detectImageFormat(picture, path);
    if (format.isEmpty())
        format = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    static const QStringList allowed{"jpg", "jpeg", "png", "bmp", "JPG", "JPEG", "PNG", "BMP"};
    if (!allowed.contains(format)) {
        showNotice(QStringLiteral("格式错误!"));
        return false;
    }
    if (picture.file()->size() > kMaxFileBytes) {
        showNotice(QStringLiteral("文件过大!"));
        return false;
    }
    qCDebug(lcAiTools) << "Supported formats:" << QImageReader::supportedImageFormats();
    // The header's size is judged before anything is decoded.
    const QSize claimed = picture.size();
    if (claimed.width() > kMaxSide || claimed.height() > kMaxSide) {
        showNotice(QStringLiteral("文件过大!"));
        return false;
    }
    const QImage image = picture.read();
    const QSize size = image.isNull() ? QSize(0, 0) : image.size();
    if (size.width() > kMaxSide || size.height() > kMaxSide) {
        showNotice(QStringLiteral("文件过大!"));
        return false;
    }
    if (size.width() < kMinSide || size.height() < kMinSide) {
        showNotice(QStringLiteral("文件过小!"));
        return false;
    }
    if (decoded)
        *decoded = image;
    m_chosenPath = path;
    return true;
}

void ImageAndWord::showPicture(const QString &path, const QPixmap &picture)
{
    if (!picture.isNull()) {
        ui.label->setPixmap(picture.scaled(ui.label->contentsRect().size(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
        ui.label->setAlignment(Qt::AlignCenter);
        ui.label_8->hide();
    }
    ui.label_4->setWordWrap(false);
    ui.label_4->setTextFormat(Qt::PlainText);
    ui.label_4->setText(ui.label_4->fontMetrics().elidedText(path, Qt::ElideRight, kPathTextWidth));
    ui.label_4->setToolTip(Qt::convertFromPlainText(path));
}

void ImageAndWord::setChosenImage(const QString &path)
{
    QImage picture;
    if (!checkImageFile(path, &picture))
        return;
    showPicture(path, QPixmap::fromImage(picture));
    ui.textBrowser->clear();
}

void ImageAndWord::dealChoiceFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择文件"), QDir::homePath(),
        QStringLiteral("图像文件 (*.jpg *.jpeg *.apng *.png *.webp *.bmp *.dib *.tiff *.tif *.ico *.icns *.sgi *.j2c "
                       "*.j2k)"));
    if (path.isEmpty())
        return;
    qCDebug(lcAiTools) << "选择的文件:" << path;
    setChosenImage(path);
}

void ImageAndWord::dealShengCheng()
{
    if (m_visionThread) {
        qCDebug(lcAiTools) << "blockYes";
        ui.pushButton->blockSignals(true);
        return;
    }
    // A press delivered while the hand-over below still runs (its login dialog and
    // prompt updates process events) would send the picture twice: ignored.
    if (m_handingOver)
        return;
    m_handingOver = true;
    startSend();
    m_handingOver = false;
}

void ImageAndWord::startSend()
{
    if (ui.label_4->text().isEmpty()) {
        showNotice(QStringLiteral("图片不能为空!"));
        return;
    }
    m_token.clear();
    emit ImageShengCheng(2);
    if (m_token.empty())
        return;

    ui.label_2->show();
    ui.textBrowser->clear();
    m_answerArrived = false;

    auto *thread = new ImageAndWordThread(this);
    thread->setObjectName(QStringLiteral("WorkerThread-imageandwordthread"));
    thread->m_imagePath = m_chosenPath;
    thread->m_uid = m_uid;
    thread->m_cacheFolder = m_cacheFolder;
    thread->m_visionHost = m_visionHost;
    thread->m_imageServiceBase = m_imageServiceBase;
    m_visionThread = thread;

    connect(thread, &ImageAndWordThread::SendWord, this, &ImageAndWord::dealAnwser);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_visionThread == thread)
            m_visionThread = nullptr;
        qCDebug(lcAiTools) << "Thread cleanup complete";
        ui.pushButton->blockSignals(false);
        qCDebug(lcAiTools) << "blockNo";
        // No answer at all: leave the waiting look and say so.
        if (!m_answerArrived) {
            ui.label_2->hide();
            showNotice(QString::fromUtf8(kNoTextAnswer));
        }
    });
    thread->start(QThread::InheritPriority);
}

void ImageAndWord::dealThreadFinished()
{
    auto *thread = qobject_cast<ImageAndWordThread *>(sender());
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    thread->deleteLater();
}

void ImageAndWord::dealAIMovie()
{
    ui.label_2->setPixmap(m_loadingMovie->currentPixmap().scaled(ui.label_2->size(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation));
}

void ImageAndWord::setTotalPagesFromCount()
{
    m_totalPages = pagesFor(m_recordCount);
    ui.label_7->setText(QString::number(m_totalPages));
}

void ImageAndWord::dealAnwser(QString anwser, QString name, QString path, int id)
{
    m_answerArrived = true;
    // The page count follows the records, so a new page is reachable at once.
    if (m_totalPages == 1) {
        int visible = 0;
        for (int i = 0; i < kCards; ++i)
            visible += cardAt(i) && !cardAt(i)->isHidden() ? 1 : 0;
        if (visible == 4)
            m_pageFullMark = 5;
        m_recordCount = qMax(m_recordCount, visible);
    }
    // A record the service refused (id 0) is no record of the list.
    if (id != 0 && m_recordCount < std::numeric_limits<int>::max())
        ++m_recordCount;
    setTotalPagesFromCount();

    ui.label_2->hide();
    QString lines = anwser;
    lines.replace(QLatin1Char('_'), QLatin1Char('\n'));
    // The service's text is shown as text: markup in it must not render or load files.
    ui.textBrowser->setPlainText(lines);
    if (anwser.isEmpty())
        showNotice(QString::fromUtf8(kNoTextAnswer));

    // A load still running fetched the list before this record was saved and fills the
    // cards by position: a fresh load shows the new record in its place instead.
    if (m_currentPage != 1 || m_recordLoader)
        reloadRecordPage(m_currentPage);
    else
        insertNewRecordCard(anwser, name, path, id);
    ui.label_5->setText(QString::number(m_currentPage));
}

QString ImageAndWord::newRecordCachePath(const QString &path, const QString &name)
{
    const QString dest = recordCachePathIn(m_cacheFolder, name, recordTypeName(path));
    qCDebug(lcAiTools) << dest;
    return dest;
}

void ImageAndWord::insertNewRecordCard(const QString &answer, const QString &name, const QString &path, int id)
{
    QLayoutItem *bottom = m_cardLayout->takeAt(kCards - 1);
    auto *card = bottom ? qobject_cast<ImageAndWordButton *>(bottom->widget()) : nullptr;
    delete bottom;
    if (!card)
        return;
    m_cardLayout->insertWidget(0, card);
    const QString dest = newRecordCachePath(path, name);
    if (isInsideCacheFolder(m_cacheFolder, dest) && Platform::copyRegularFile(path, dest)) {
        card->setData(dest, QString(), answer, name, id);
        card->show();
    }
}

void ImageAndWord::hideRecordCards()
{
    for (int i = 0; i < kCards; ++i) {
        if (ImageAndWordButton *card = cardAt(i))
            card->hide();
    }
}

void ImageAndWord::showCardSpinners()
{
    for (int i = 0; i < kCards; ++i) {
        if (ImageAndWordButton *card = cardAt(i))
            card->ui.widget_2->show();
    }
}

void ImageAndWord::startLoader(int page, const QString &objectName)
{
    auto *loader = new ImageAndWordInit(this);
    loader->setObjectName(objectName);
    loader->setParams(m_cacheFolder, m_uid, page);
    loader->m_imageServiceBase = m_imageServiceBase;
    m_recordLoader = loader;
    m_loaders.append(loader);
    connect(loader, &ImageAndWordInit::SendImageinfor, this, &ImageAndWord::dealInit, Qt::QueuedConnection);
    connect(loader, &ImageAndWordInit::ShowZQButton, this, &ImageAndWord::dealOneShowQuan, Qt::QueuedConnection);
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    connect(loader, &QThread::finished, this, [this, loader] {
        qCDebug(lcAiTools) << "Thread cleanup complete";
        m_loaders.removeOne(loader);
        if (m_recordLoader == loader) {
            m_recordLoader = nullptr;
            m_refillAfterDelete = false; // its reports, queued before this, are all in
        }
    });
    loader->start(QThread::InheritPriority);
}

void ImageAndWord::startRecordLoad()
{
    if (m_token.empty())
        return;
    hideRecordCards();
    m_currentPage = 1;
    ui.label_5->setText(QStringLiteral("1"));
    // A loader still running is replaced: its reports no longer count.
    if (m_recordLoader)
        m_recordLoader->stop();
    startLoader(1, QStringLiteral("WorkerThread-jiu"));
}

void ImageAndWord::reloadRecordPage(int page)
{
    if (m_recordLoader) {
        m_recordLoader->stop();
        m_recordLoader = nullptr;
    }
    hideRecordCards();
    startLoader(page, QStringLiteral("WorkerThread-xin"));
}

void ImageAndWord::dealInit(QString path, QString ask, QString answer, int id, int all, int page, int num)
{
    Q_UNUSED(page);
    // A replaced loader's reports would mix another page into the cards.
    if (sender() != m_recordLoader)
        return;
    if (path.isEmpty())
        return;
    fillRecordCard(path, ask, answer, id, num);
    m_recordCount = all;
    setTotalPagesFromCount();
}

void ImageAndWord::fillRecordCard(const QString &path, const QString &ask, const QString &answer, int id, int num)
{
    ImageAndWordButton *card = cardAt(num);
    if (!card)
        return;
    card->setData(path, ask, answer, ask, id);
    card->show();
    qCDebug(lcAiTools) << "Current thread:" << QThread::currentThread()->objectName();
}

void ImageAndWord::dealOneShowQuan(int num)
{
    if (sender() != m_recordLoader)
        return;
    if (ImageAndWordButton *card = cardAt(num)) {
        card->ui.widget_2->show();
        card->show();
    }
}

void ImageAndWord::dealInitThreadFinished()
{
    auto *loader = qobject_cast<ImageAndWordInit *>(sender());
    if (!loader)
        return;
    loader->quit();
    loader->wait();
    loader->deleteLater();
    m_loaders.removeOne(loader);
    m_recordLoader = nullptr;
    m_refillAfterDelete = false;
    qCDebug(lcAiTools) << "finished";
}

void ImageAndWord::dealShowButton(int size, int)
{
    if (!m_recordLoader || sender() != m_recordLoader)
        return;
    qCDebug(lcAiTools) << "Layout item count:" << m_cardLayout->count();
    for (int i = 0; i < kCards; ++i) {
        if (ImageAndWordButton *card = cardAt(i))
            card->setVisible(i < size);
    }
    QApplication::processEvents();
}

void ImageAndWord::dealTextEdit()
{
}

void ImageAndWord::dealBefore()
{
    if (m_currentPage == 1) {
        showNotice(QStringLiteral("已经是最新的一页!"));
        return;
    }
    --m_currentPage;
    ui.label_5->setText(QString::number(m_currentPage));
    showCardSpinners();
    reloadRecordPage(m_currentPage);
}

void ImageAndWord::dealAfter()
{
    if (m_currentPage >= m_totalPages) {
        showNotice(QStringLiteral("已经是最后的一页!"));
        return;
    }
    ++m_currentPage;
    ui.label_5->setText(QString::number(m_currentPage));
    showCardSpinners();
    reloadRecordPage(m_currentPage);
}

void ImageAndWord::dealButtonClicked(QString path, QString ques, QString anws)
{
    Q_UNUSED(ques);
    const QPixmap picture(path);
    if (picture.isNull()) {
        // The record's picture never arrived: nothing is shown, and a send asks for a
        // picture instead of sending an empty one.
        m_chosenPath.clear();
        ui.label->clear();
        ui.label_8->show();
        ui.label_4->clear();
        ui.label_4->setToolTip(QString());
    } else {
        m_chosenPath = path;
        showPicture(path, picture);
    }
    anws.replace(QLatin1Char('_'), QLatin1Char('\n'));
    ui.textBrowser->setPlainText(anws);
}

void ImageAndWord::deleteImageCaption(int id)
{
    const QJsonObject body{{QStringLiteral("id"), id}, {QStringLiteral("uid"), m_uid}};
    HttpClient client;
    int status = 0;
    std::string answer;
    client.postWithTimeout((m_imageServiceBase + QStringLiteral("/index.php/api/Pelvarin/delImageCaption")).toStdString(),
                           QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), status, answer,
                           {"Content-Type: application/json"}, kDeleteTimeoutSeconds);
}

void ImageAndWord::dealShanChu(QString path, int id)
{
    // The delete blocks this thread, and the reload after it refills the cards from the
    // cache before a second press of a double click is handled: that press would delete
    // the record that moved up. Presses before the page is refilled are ignored.
    if (m_refillAfterDelete) {
        qCDebug(lcAiTools) << "delete ignored: the page is being refilled";
        return;
    }
    m_refillAfterDelete = true;
    deleteImageCaption(id);
    // The last page's only record gone: show the page before it.
    m_recordCount = qMax(0, m_recordCount - 1);
    if (m_currentPage > pagesFor(m_recordCount)) {
        m_currentPage = pagesFor(m_recordCount);
        ui.label_5->setText(QString::number(m_currentPage));
    }
    setTotalPagesFromCount();
    reloadRecordPage(m_currentPage);
    // Only files of the cache folder are ever removed.
    if (!isInsideCacheFolder(m_cacheFolder, path))
        return;
    if (!QFile::remove(path))
        QFile::remove(path);
}
