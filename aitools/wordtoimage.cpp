/*
 * Runs the page that turns a typed prompt into pictures and shows them as a grid of tiles. A press
 * on the generate button fetches a token through a signal, claims a free name and starts one
 * worker thread; its reports add a tile and fill the large view. A second kind of thread reloads
 * the history, one at a time, into a numbered folder of its own. The tile records, the grid and
 * m_tileCount describe the same tiles and have to change together. Both kinds of thread write
 * below the private work folder, so they are stopped before it is removed.
 */
#include "wordtoimage.h"

#include "aifinished.h"
#include "aiturn.h"
#include "buildsettings.h"
#include "generationhistory.h"
#include "logcategories.h"
#include "noticewindows.h"
#include "resultpicture.h"
#include "resourceloading.h"
#include "secondstamps.h"
#include "showimage.h"
#include "userfolders.h"
#include "wholefile.h"
#include "wordtoimageinit.h"
#include "wordtoimagethread.h"
#include "workfolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCursor>

namespace {

constexpr int kPromptLimit = 800;
constexpr int kNameWidth = 50;
constexpr int kMaxNameLength = 64;
const QString kExportFolderName = QStringLiteral("ZorvaneAI图片格式转换");
// The leading "#" is a separator: the export cuts the tile name at the last one, and the history
// key is the stamp without it.
const QString kStampFormat = QStringLiteral("#yyyy-MM-dd_hh_mm_ss");
const char kGenerationFailed[] = "生成失败，请重试";

} // namespace

// Cuts to 64 characters first, then replaces one for one, so the result is never longer: "a/b?"
// becomes "a_b_". An empty name stays empty.
QString plainFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    QString plain = name.left(kMaxNameLength);
    for (QChar &c : plain) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    // These two would name a folder rather than a file, so they become "_" and "__".
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain.fill(QLatin1Char('_'));
    return plain;
}

// Line breaks go before the width is measured. A prompt wider than 50 pixels keeps only its start,
// so "sunset over the sea" becomes "suns...". Different prompts can therefore share a name, and
// the stamp added later tells their files apart.
QString tileNameFromPrompt(const QString &prompt, const QFontMetrics &metrics)
{
    QString name = prompt;
    name.remove(QLatin1Char('\n'));
    if (metrics.horizontalAdvance(name) > kNameWidth) {
        const QString firstFour = name.left(4);
        const bool ideograph = std::any_of(firstFour.begin(), firstFour.end(), [](QChar c) {
            return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
        });
        // One character from U+4E00 to U+9FFF among the first four is enough to keep two
        // characters instead of four, as these are drawn wider.
        name = name.left(ideograph ? 2 : 4) + QStringLiteral("...");
    }
    return plainFileName(name);
}

// The parent argument is not passed on, so the page is a top-level widget. The three helper
// windows made here have no parent either, and the destructor deletes them.
WordToImage::WordToImage(QWidget *)
    : QWidget(nullptr),
      m_userServiceBase(QString::fromUtf8(BuildSettings::userServiceBase)),
      m_imageGenerationBase(QString::fromUtf8(BuildSettings::imageGenerationBase))
{
    loadDrawResources();
    ui.setupUi(this);
    loginPrompt = ui.widget_3;
    m_desktop = Platform::desktopFolder();
    ui.label->setText(m_desktop + QLatin1Char('/') + kExportFolderName);

    m_resultGrid = new QGridLayout(ui.scrollAreaWidgetContents_3);
    m_resultGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three 175 px tiles fit the 595 px view, 589 px beside its scroll bar; wider gaps cut
    // the third column off at the right edge, its name and delete button with it.
    m_resultGrid->setContentsMargins(10, 10, 10, 10);
    m_resultGrid->setHorizontalSpacing(20);
    m_tileCount = 0;
    ui.scrollArea_3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(ui.textEdit, &QTextEdit::textChanged, this, &WordToImage::dealTextEdit);
    ui.label_10->setText(QStringLiteral(" 0/800"));

    setSpacer(90);
    ui.widget_71->hide();
    ui.scrollAreaWidgetContents_2->setMinimumHeight(400);

    connect(ui.pushButton_65, &QPushButton::clicked, this, &WordToImage::toggleAdvancedSettings);
    for (QPushButton *ratio : {ui.pushButton_60, ui.pushButton_57, ui.pushButton_58, ui.pushButton_56, ui.pushButton_62,
                               ui.pushButton_59, ui.pushButton_61, ui.pushButton_63, ui.pushButton_64})
        connect(ratio, &QPushButton::clicked, this, &WordToImage::dealBiLi);
    // With tracking off, a drag reports its value once, when the handle is released, not at each
    // step.
    ui.horizontalSlider_3->setTracking(false);
    connect(ui.horizontalSlider_3, &QSlider::valueChanged, this, &WordToImage::dealWenBen);
    connect(ui.pushButton_66, &QPushButton::clicked, this, &WordToImage::dealZhongZi);
    connect(ui.pushButton_67, &QPushButton::clicked, this, &WordToImage::dealZhongZi);

    ui.doubleSpinBox->hide();
    {
        const QSignalBlocker blocker(ui.doubleSpinBox);
        ui.doubleSpinBox->setValue(-1);
    }
    // The spin box reports nothing at this point, so the field is set beside it to keep the two
    // equal.
    m_seed = -1;
    connect(ui.doubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &WordToImage::dealSetZhongZi);

    // The slider starts at 5, so the weight shown and the weight sent agree: 2.5.
    m_size = QStringLiteral("1024x1024");
    m_guidanceScale = ui.horizontalSlider_3->value() * 0.5;
    ui.label_72->setText(QString::number(m_guidanceScale, 'f', 1));

    connect(ui.pushButton_54, &QPushButton::clicked, this, &WordToImage::dealShengCheng);

    m_showImage = new ShowImage();
    connect(m_showImage, &ShowImage::ShanShu, this, &WordToImage::dealShanChu);
    connect(m_showImage, &ShowImage::DaoChu, this, &WordToImage::dealDaoChu);
    // The dialog sits behind a replaceable function; chooseOutputFolder calls whatever is stored
    // here and takes an empty string as no choice.
    m_chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"), QString(),
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
    connect(ui.pushButton, &QPushButton::clicked, this, &WordToImage::chooseOutputFolder);

    m_aiFinished = new AIFinished();

    m_presetIndex = 1;
    // The key is the picture's resource path, so dealUpDateMyLabel can find the prompt text from
    // the path it has just drawn.
    for (int i = 1; i <= 8; ++i)
        m_presets.insert(QStringLiteral(":/draw/icon/15%1.jpeg").arg(i), QStringLiteral("可爱男孩%1").arg(i));
    for (MyLabel *preset : {ui.label_2, ui.label_3, ui.label_4, ui.label_5})
        connect(preset, &MyLabel::SendClicked, this, &WordToImage::dealMyLabelClicked);
    // This first call fills the four labels with presets 1 to 4 and leaves the index at 5.
    dealUpDateMyLabel();
    connect(ui.pushButton_40, &QPushButton::clicked, this, &WordToImage::dealUpDateMyLabel);

    m_errorImage = new ErrorImage();
    createWorkFolder();

    auto *shadow = new QGraphicsDropShadowEffect(ui.widget_74);
    shadow->setOffset(2, 2);
    shadow->setColor(QColor(0, 0, 0, 127));
    shadow->setBlurRadius(8);
    ui.widget_74->setGraphicsEffect(shadow);
    ui.scrollArea_2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &WordToImage::SendDengLu);
}

WordToImage::~WordToImage()
{
    // No thread may outlive the page that parents it: stop them and wait.
    if (m_thread) {
        m_thread->requestStop();
        m_thread->wait();
    }
    // A loader may already be deleted, in which case its QPointer is null and is skipped.
    for (const QPointer<WordToImageInit> &loader : qAsConst(m_loaders)) {
        if (loader) {
            loader->requestStop();
            loader->wait();
        }
    }
    qDeleteAll(m_tiles);
    m_tiles.clear();
    // This has to come after the waits above, because the threads' target paths lie inside this
    // folder.
    if (m_workFolder) {
        const QString path = m_workFolder->path();
        if (m_workFolder->remove())
            qCDebug(lcAiTools) << "文件夹删除成功：" << path;
        else
            qCDebug(lcAiTools) << "删除失败（路径不存在或权限不足）";
    }
    delete m_showImage;
    delete m_aiFinished;
    delete m_errorImage;
}

void WordToImage::createWorkFolder()
{
    // Private and unpredictable, so no other user can make it first.
    m_workFolder = Platform::makePrivateWorkFolder(
        QStringLiteral("MY") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss"))
        + QLatin1Char('-'));
    if (m_workFolder) {
        m_workDir = m_workFolder->path();
        qCDebug(lcAiTools) << "文件夹创建成功！";
    } else {
        // An empty m_workDir is the mark of failure: startGeneration answers it with an error and
        // startHistoryLoad does nothing.
        m_workDir.clear();
        qCDebug(lcAiTools) << "文件夹创建失败（可能已存在或路径无效）";
    }
}

void WordToImage::setSpacer(int height)
{
    ui.verticalSpacer->changeSize(20, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer that is already in a layout takes its new size only once the layout is invalidated.
    ui.verticalLayout_2->invalidate();
}

// Runs on each text change and keeps the prompt at 800 characters or fewer. With 805 characters
// and the cursor at 300, the excess is 5, so characters 295 to 299 go and the cursor returns to
// 295. With the cursor at 3, the start is held at 0 and the first five go.
void WordToImage::dealTextEdit()
{
    const QString text = ui.textEdit->toPlainText();
    const int length = text.length();
    if (length <= kPromptLimit) {
        ui.label_10->setText(QStringLiteral(" %1/800").arg(length));
        return;
    }
    const int excess = length - kPromptLimit;
    // The characters just typed or pasted end at the cursor: those go again.
    const int from = qMax(0, ui.textEdit->textCursor().position() - excess);
    // This fires textChanged again. The nested call finds 800 characters and returns at once, so
    // the recursion ends there.
    ui.textEdit->setPlainText(text.left(from) + text.mid(from + excess));
    QTextCursor cursor = ui.textEdit->textCursor();
    // setPlainText moves the cursor to the start, so it is put back where the text was cut.
    cursor.setPosition(from);
    ui.textEdit->setTextCursor(cursor);
    ui.label_10->setText(QStringLiteral("800/800"));
}

void WordToImage::dealBiLi()
{
    const QList<QPair<QPushButton *, QString>> ratios{
        {ui.pushButton_56, "1280x720"}, {ui.pushButton_57, "864x1152"}, {ui.pushButton_58, "1152x864"},
        {ui.pushButton_59, "832x1248"}, {ui.pushButton_60, "1024x1024"}, {ui.pushButton_61, "1248x832"},
        {ui.pushButton_62, "720x1280"}, {ui.pushButton_63, "1512x648"}, {ui.pushButton_64, "1024x1024"}};
    // The checked state decides, not the sender. The first checked button in the list wins, and
    // when none is checked the previous size stays.
    for (const auto &ratio : ratios) {
        if (ratio.first->isChecked()) {
            m_size = ratio.second;
            return;
        }
    }
}

void WordToImage::dealWenBen(int value)
{
    // One slider step is half a unit of weight: 7 gives 3.5.
    m_guidanceScale = value * 0.5;
    ui.label_72->setText(QString::number(m_guidanceScale, 'f', 1));
}

void WordToImage::dealZhongZi()
{
    if (ui.pushButton_66->isChecked()) {
        ui.doubleSpinBox->hide();
        // Without the blocker, resetting the box would also call dealSetZhongZi; the seed is set
        // directly instead.
        const QSignalBlocker blocker(ui.doubleSpinBox);
        ui.doubleSpinBox->setValue(-1);
        m_seed = -1;
    } else if (ui.pushButton_67->isChecked()) {
        // Showing the box does not touch m_seed, which stays as it was until the value in the box
        // changes.
        ui.doubleSpinBox->show();
    }
}

void WordToImage::dealSetZhongZi(double value)
{
    m_seed = value;
}

void WordToImage::toggleAdvancedSettings()
{
    // isHidden reads the widget's own flag, so the toggle also works while the page is not on
    // screen; isVisible would be false then.
    if (!ui.widget_71->isHidden()) {
        ui.widget_71->hide();
        ui.scrollAreaWidgetContents_2->setMinimumHeight(400);
        setSpacer(90);
    } else {
        ui.widget_71->show();
        // The heights go in pairs: 850 with spacer 0 when open, 400 with spacer 90 when closed.
        // The constructor sets up the closed pair.
        ui.scrollAreaWidgetContents_2->setMinimumHeight(850);
        setSpacer(0);
    }
}

void WordToImage::chooseOutputFolder()
{
    const QString chosen = m_chooseFolder ? m_chooseFolder() : QString();
    // A cancelled dialog falls back to the desktop, not to the folder chosen before. The label is
    // more than display: dealDaoChu reads its text as the export folder.
    ui.label->setText((chosen.isEmpty() ? m_desktop : chosen) + QLatin1Char('/') + kExportFolderName);
}

// Draws the picture centred on a transparent 40x40 square with clipped corners, then scales that
// to the label. An 80x40 picture shrinks to 40x20 and is drawn at (0, 10). A picture that does not
// load leaves an empty pixmap, which clears the label.
void WordToImage::makeRoundedThumbnail(const QString &path, QLabel *label)
{
    QPixmap picture(path);
    QPixmap rounded;
    if (!picture.isNull()) {
        const QPixmap scaled = picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        rounded = QPixmap(40, 40);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0.5, 0.5, 39, 39), 5, 5);
        painter.setClipPath(clip);
        painter.drawPixmap((40 - scaled.width()) / 2, (40 - scaled.height()) / 2, scaled);
        // The painter has to let go of the pixmap before the next line replaces it.
        painter.end();
        rounded = rounded.scaled(label->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label->setPixmap(rounded);
    label->setAlignment(Qt::AlignCenter);
}

void WordToImage::dealUpDateMyLabel()
{
    // The index moves on by four each call: 1, 5, 9, then back to 1. The test for exactly 9 holds
    // because there are eight presets shown in fours; another number of either would step past it.
    if (m_presetIndex == 9)
        m_presetIndex = 1;
    for (MyLabel *preset : {ui.label_2, ui.label_3, ui.label_4, ui.label_5}) {
        const QString path = QStringLiteral(":/draw/icon/15%1.jpeg").arg(m_presetIndex);
        makeRoundedThumbnail(path, preset);
        preset->setProperty("content", m_presets.value(path));
        ++m_presetIndex;
    }
}

void WordToImage::dealMyLabelClicked()
{
    auto *preset = qobject_cast<MyLabel *>(sender());
    // Called directly rather than by a label's signal, there is no sender and the prompt is left
    // alone.
    if (!preset)
        return;
    ui.textEdit->clear();
    ui.textEdit->append(preset->property("content").toString());
}

void WordToImage::showError(const QString &text)
{
    m_errorImage->setMessage(text);
    // Waiting events are handled here, so other slots can run before the window shows. When
    // startGeneration is the caller, m_handingOver keeps a waiting press from starting a second
    // generation.
    QCoreApplication::processEvents();
    m_errorImage->show();
    m_errorImage->raise();
    m_errorImage->activateWindow();
}

void WordToImage::dealShengCheng()
{
    if (m_thread) {
        qCDebug(lcAiTools) << "false";
        // Further presses stay silent until dealThreadFinished unblocks the button.
        ui.pushButton_54->blockSignals(true);
        return;
    }
    // A press delivered while the hand-over below still runs (its login dialog and
    // prompt updates process events) would start a second generation: ignored.
    if (m_handingOver)
        return;
    m_handingOver = true;
    startGeneration();
    m_handingOver = false;
}

void WordToImage::startGeneration()
{
    // The token is asked for afresh each time. A receiver has to fill m_token before the emit
    // returns, so a queued connection would come too late; a token still empty ends the attempt
    // without a message.
    m_token.clear();
    emit ImageShengCheng(1);
    if (m_token.empty())
        return;

    if (ui.textEdit->toPlainText().isEmpty()) {
        showError(QStringLiteral("请输入内容!"));
        return;
    }
    // Without the private folder the picture would have nowhere safe to go.
    if (m_workDir.isEmpty()) {
        showError(QString::fromUtf8(kGenerationFailed));
        return;
    }
    // The style's font is applied when a widget is polished. Without this, a page not yet shown
    // could measure the name with another font.
    ui.textEdit->ensurePolished();
    const QString name = tileNameFromPrompt(ui.textEdit->toPlainText(), QFontMetrics(ui.textEdit->font()));
    const std::optional<QString> stamp = newGenerationStamp(name);
    if (!stamp) {
        qCWarning(lcAiTools) << "No free second to name the picture after";
        showError(QString::fromUtf8(kGenerationFailed));
        return;
    }
    // For example "suns..." and "#2024-05-01_10_20_30" give "suns...#2024-05-01_10_20_30.jpeg" in
    // the work folder.
    const QString tilePath = m_workDir + QLatin1Char('/') + name + *stamp + QStringLiteral(".jpeg");
    qCDebug(lcAiTools) << tilePath;
    m_showImage->showWaiting();

    // dealShengCheng2 sets this when a picture is reported, and dealThreadFinished reads it to
    // tell success from failure, so it has to be reset before the start.
    m_pictureArrived = false;
    m_thread = new WordToImageThread(this);
    m_thread->m_userServiceBase = m_userServiceBase;
    m_thread->m_imageGenerationBase = m_imageGenerationBase;
    m_thread->m_model = QStringLiteral("doubao-seedream-3-0-t2i-250415");
    m_thread->m_prompt = ui.textEdit->toPlainText();
    m_thread->m_size = m_size;
    m_thread->m_seed = m_seed;
    m_thread->m_guidanceScale = m_guidanceScale;
    m_thread->m_watermark = false;
    m_thread->m_filePath = tilePath;
    m_thread->m_token = m_token;
    m_thread->m_uid = m_uid;
    connect(m_thread, &WordToImageThread::SendPath, this, &WordToImage::dealShengCheng2);
    connect(m_thread, &WordToImageThread::SendFinished, this, &WordToImage::dealThreadFinished);
    // The fields and both connections are set before the thread runs, so it never sees half its
    // settings and no report is lost.
    m_thread->start();
}

std::optional<QString> WordToImage::newGenerationStamp(const QString &name) const
{
    // A second generation within one second must not take the first one's tile, clean
    // copy or history entry. What is taken is read once, before the claim: the work
    // folder's names and the history's keys.
    const QStringList names = QDir(m_workDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot);
    const QSet<QString> files(names.cbegin(), names.cend());
    const QSet<QString> keys = GenerationHistory::keys(GenerationHistory::pathForUser(m_uid));
    return SecondStamps::claim([](const QDateTime &time) { return time.toString(kStampFormat); },
                               [&name, &files, &keys](const QString &stamp) {
                                   const QString tile = name + stamp + QStringLiteral(".jpeg");
                                   // A stamp is refused if the tile's file, its "2.jpeg" copy or
                                   // the history key exists. The key has no "#", hence mid(1).
                                   return files.contains(tile) || files.contains(ResultPicture::cleanCopyPath(tile))
                                       || keys.contains(stamp.mid(1));
                               });
}

void WordToImage::dealThreadFinished()
{
    auto *thread = qobject_cast<WordToImageThread *>(sender());
    if (!thread)
        return;
    thread->quit();
    // The report can arrive while the thread is still in its last steps, and a running QThread
    // must not be destroyed.
    thread->wait();
    thread->deleteLater();
    // The thread wrote its history entry after its report: a tile deleted meanwhile
    // must not come back with the next reload.
    const QString key = GenerationHistory::keyOfTilePath(thread->m_filePath);
    // remove answers true only if the key was waiting, so other entries are not touched.
    if (m_forgetAfterThread.remove(key))
        removeHistoryEntry(key);
    // A null m_thread is what allows the next generation to start.
    if (thread == m_thread)
        m_thread = nullptr;
    qCDebug(lcAiTools) << "true";
    ui.pushButton_54->blockSignals(false);
    // This relies on the picture being reported before the finish.
    if (!m_pictureArrived) {
        // No tile was made: the view window must not wait for ever.
        m_showImage->hide();
        showError(QString::fromUtf8(kGenerationFailed));
    }
}

// Adds one tile for a generated or a loaded picture. The signals are connected before setPicture,
// so nothing it emits is missed. Only a generated picture also opens the large view; history tiles
// fill the grid quietly.
void WordToImage::addTile(const QString &path, int id, bool generated)
{
    auto *tile = new AITurn(nullptr);
    tile->ui.label_4->setText(QStringLiteral("正在加载..."));
    tile->ui.label->show();
    connect(tile, &AITurn::SendPath, m_showImage, &ShowImage::Information);
    connect(tile, &AITurn::Daochu, this, &WordToImage::dealDaoChu);
    connect(tile, &AITurn::ShanChu, this, &WordToImage::dealShanChu);
    // Three columns: with four tiles present, the next goes to row 1, column 1.
    m_resultGrid->addWidget(tile, m_tileCount / 3, m_tileCount % 3);
    ++m_tileCount;
    m_tiles.append(new ResultTileRecord{path, tile, id});
    if (generated)
        m_showImage->showWaiting();
    tile->setPicture(path, id);
    if (generated)
        m_showImage->Information(path, id);
}

void WordToImage::dealShengCheng2(QString path, int id)
{
    // Only a report from the current thread counts as success for it, but the tile is added in
    // either case.
    if (sender() && sender() == m_thread)
        m_pictureArrived = true;
    addTile(path, id, true);
}

void WordToImage::dealInit(QString path, int id)
{
    // Reports of a loader that a newer one replaced come too late: they are dropped.
    if (sender() && sender() != m_loader.data())
        return;
    addTile(path, id, false);
}

void WordToImage::relayTiles()
{
    // Deleting a layout item leaves its widget alive, so the tiles can be placed again from
    // m_tiles without gaps.
    while (QLayoutItem *item = m_resultGrid->takeAt(0))
        delete item;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_resultGrid->addWidget(m_tiles.at(i)->tile, i / 3, i % 3);
    m_tileCount = m_tiles.size();
    m_resultGrid->update();
}

// Finds the tile by its path and ignores the id. The history entry is removed even when no tile
// has that path.
void WordToImage::dealShanChu(QString path, int)
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        ResultTileRecord *record = m_tiles.at(i);
        if (record->path != path)
            continue;
        m_resultGrid->removeWidget(record->tile);
        record->tile->hide();
        // The tile itself may have sent the signal being handled, so it must not be destroyed
        // before control returns to it.
        record->tile->deleteLater();
        delete m_tiles.takeAt(i);
        qCDebug(lcAiTools) << "成功删除路径:" << path;
        break;
    }
    relayTiles();
    const QString key = GenerationHistory::keyOfTilePath(path);
    removeHistoryEntry(key);
    // The thread that made this tile may still write its entry after the removal above, so
    // dealThreadFinished is told to remove it again.
    if (m_thread && GenerationHistory::keyOfTilePath(m_thread->m_filePath) == key)
        m_forgetAfterThread.insert(key);
}

void WordToImage::removeHistoryEntry(QString key)
{
    GenerationHistory::removeEntry(GenerationHistory::pathForUser(m_uid), key);
}

void WordToImage::dealDaoChu(QString path)
{
    const QString stamp = QDateTime::currentDateTime().toString(kStampFormat);
    const QString folder = ui.label->text();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            qCDebug(lcAiTools) << "文件复制失败:" << folder;
            return;
        }
        qCDebug(lcAiTools) << "创建成功";
    }
    // The last "#" starts the stamp, so a prompt such as "C# cat" keeps its own: "C#
    // cat#2024-05-01_10_20_30.jpeg" gives "C# cat".
    const QString beforeStamp = path.left(path.lastIndexOf(QLatin1Char('#')));
    const QString name = beforeStamp.mid(beforeStamp.lastIndexOf(QLatin1Char('/')) + 1);
    // This is the same rule as ResultPicture::cleanCopyPath, so the export takes the copy without
    // the brand text and not the tile itself.
    const QString source = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("2.jpeg");
    // A second export within the same second gets the next free name.
    QString target = folder + QLatin1Char('/') + name + stamp + QStringLiteral(".jpeg");
    // If the plain name exists, "_1" is tried, then "_2" and so on.
    for (int n = 1; QFile::exists(target); ++n)
        target = folder + QLatin1Char('/') + name + stamp + QStringLiteral("_%1.jpeg").arg(n);
    // The copy is reported only once all of it is on disk.
    QFile clean(source);
    // A failure is only logged, and the finished window stays closed.
    if (!clean.open(QIODevice::ReadOnly) || !Platform::saveWhole(target, clean.readAll())) {
        qCDebug(lcAiTools) << "文件复制失败:" << target;
        return;
    }
    qCDebug(lcAiTools) << "文件复制成功:" << target;
    m_aiFinished->m_path = target;
    m_aiFinished->show();
    m_aiFinished->raise();
    m_aiFinished->activateWindow();
}

void WordToImage::clearResultTiles()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    while (QLayoutItem *item = m_resultGrid->takeAt(0)) {
        // The widget has to be taken from the item before the item goes. It is destroyed at once,
        // not later, so this method must not run inside a tile's own signal.
        delete item->widget();
        delete item;
    }
    m_tileCount = 0;
}

void WordToImage::startHistoryLoad()
{
    // Without the private work folder there is nowhere to put the pictures.
    if (m_token.empty() || m_workDir.isEmpty())
        return;
    // One loader at a time, and no thread for each press: one still running stops at its
    // next step, its late reports are dropped, its folder goes once it has ended, and the
    // load starts then.
    if (!m_loaders.isEmpty()) {
        for (const QPointer<WordToImageInit> &running : qAsConst(m_loaders)) {
            if (running)
                running->requestStop();
        }
        // With no current loader, dealInit drops the old one's late reports and
        // dealIntThreadFinished removes its folder.
        m_loader = nullptr;
        // Several presses during the wait set the same flag, so they lead to one load.
        m_loadPending = true;
        return;
    }
    if (!m_loaderFolder.isEmpty())
        removeLoadFolder(m_loaderFolder);
    // Each loader writes into a folder of its own, so two never write the same file.
    const QString folder = m_workDir + QStringLiteral("/load") + QString::number(++m_loadCount);
    QDir().mkpath(folder);
    auto *loader = new WordToImageInit(this);
    loader->m_token = m_token;
    loader->m_workDir = folder;
    loader->m_uid = m_uid;
    loader->m_counter = 1;
    connect(loader, &WordToImageInit::SendWaterImage, this, &WordToImage::dealInit);
    connect(loader, &WordToImageInit::SendFinished, this, &WordToImage::dealIntThreadFinished);
    m_loader = loader;
    m_loaderFolder = folder;
    // The list holds a loader until its finish is handled, and that is what keeps a second one
    // from starting.
    m_loaders.append(loader);
    loader->start();
}

void WordToImage::dealIntThreadFinished()
{
    auto *loader = qobject_cast<WordToImageInit *>(sender());
    if (!loader)
        return;
    loader->quit();
    loader->wait();
    loader->deleteLater();
    m_loaders.removeAll(loader);
    // The current loader's pictures stay while its tiles show them; a replaced one's go.
    if (loader == m_loader)
        m_loader = nullptr;
    else
        removeLoadFolder(loader->m_workDir);
    if (m_loadPending && m_loaders.isEmpty()) {
        // The flag is cleared before the call, so one request cannot start two loads.
        m_loadPending = false;
        startHistoryLoad();
    }
}

void WordToImage::removeLoadFolder(const QString &folder)
{
    // What the view window shows stays, with the clean copy its export takes.
    QSet<QString> kept;
    const auto keep = [&kept](const QString &path) {
        if (path.isEmpty())
            return;
        // Absolute paths on both sides let the comparison below match, however a path was first
        // written.
        kept.insert(QFileInfo(path).absoluteFilePath());
        kept.insert(QFileInfo(ResultPicture::cleanCopyPath(path)).absoluteFilePath());
    };
    // The view can still show a picture whose tile is gone, so its path is kept apart from the
    // tiles'. It is empty while the view waits.
    keep(m_showImage->m_path);
    for (const ResultTileRecord *record : qAsConst(m_tiles))
        keep(record->path);
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    // Kept files may leave the folder in place: a tile "load1/a.jpeg" holds both that file and
    // "load1/a2.jpeg".
    for (const QFileInfo &file : files) {
        if (!kept.contains(file.absoluteFilePath()))
            QFile::remove(file.absoluteFilePath());
    }
    dir.rmdir(folder); // only when nothing was kept
}

void WordToImage::dealDengLu()
{
    // Passes the request on through the same signal that pushButton_2 emits.
    emit SendDengLu();
}
