// The file list: adding, removing and clicking listed files, drops, and the window drag.
#include "draw.h"
#include "ui_draw.h"

#include "addfilethread.h"
#include "filedroprouter.h"
#include "imagefiletexts.h"
#include "logcategories.h"
#include "noticewindows.h"
#include "picturefile.h"
#include "pixellimits.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>

namespace {
// Keeps the list of image files, at most 50, and the ways into and out of it. A listed file lives
// in the table, in m_rowEntries, in m_fileRecords and as a tile in m_grid, with its path as the
// common key, so an addition or removal has to touch each of them and the count. A single file is
// read in the window by addImageFile; folders and larger drops go to an AddFileThread that reports
// to dealAddFileSize. Both ways end in listFile followed by countListedFile. The mouse handlers at
// the end drag the window by its top strip.
const int kFileLimit = 50;

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Source Han Sans CN"), 13));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Splits "W*H" at its last "*".
void splitDimensions(const QString &dimensions, QString &width, QString &height)
{
    // "640*480" has its star at index 3 and gives 640 and 480. Without a star the index is -1, and
    // both parts become the whole text.
    const int star = dimensions.lastIndexOf(QLatin1Char('*'));
    width = dimensions.left(star);
    height = dimensions.mid(star + 1);
}
}

void draw::showErrorNotice(const QString &text)
{
    // A closed window shows nothing more, also when the close comes in the events
    // processed here: a notice left open would keep the program alive without its window.
    if (m_tearingDown)
        return;
    m_errorImage->setMessage(text);
    QCoreApplication::processEvents();
    if (m_tearingDown)
        return;
    m_errorImage->show();
    m_errorImage->raise();
    m_errorImage->activateWindow();
}

void draw::showIsFull()
{
    if (m_tearingDown)
        return;
    m_isFull->show();
    m_isFull->raise();
    m_isFull->activateWindow();
}

void draw::updateCountLabel()
{
    ui->label_3->setText(QStringLiteral("源图片文件：") + QString::number(m_fileCount));
}

// Modes 0 and 1 share the format options on page 0, modes 2 to 4 take the page one lower, so 3
// gives 2, and the rest fall to page 4.
void draw::selectOptionPage()
{
    int page = 4;
    if (m_pageIndex == 0 || m_pageIndex == 1)
        page = 0;
    else if (m_pageIndex >= 2 && m_pageIndex <= 4)
        page = m_pageIndex - 1;
    ui->stackedWidget->setCurrentIndex(page);
}

void draw::refreshPreview(const QString &path)
{
    if (m_showOriginal)
        showScaledPixmap(ui->label, path);
    else
        showPagePreview(path);
}

bool draw::addImageFile(const QString &path, bool showErrors)
{
    ui->stackedWidget_3->setCurrentIndex(0);
    if (refuseWhenFull() || isListed(path))
        return false;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (!AddFileThread::isAcceptedSuffix(dot < 0 ? QString() : path.mid(dot + 1))) {
        if (showErrors)
            showErrorNotice(QStringLiteral("格式错误!"));
        return false;
    }
    selectOptionPage();
    m_hasFiles = true;

    // Cuts at forward slashes only; dropped paths had their backslashes converted in
    // handleDroppedPaths.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString dimensions = readImageSize(path);
    const QString sizeText = dimensions.isEmpty() ? QString() : fileSizeText(path);
    if (dimensions.isEmpty() || sizeText.isEmpty()) {
        if (showErrors)
            showErrorNotice(QStringLiteral("导入失败!"));
        return false;
    }
    listFile(path, name, dimensions, sizeText);
    countListedFile();
    return true;
}

bool draw::refuseWhenFull()
{
    if (m_fileCount != kFileLimit)
        return false;
    emit IconSizeFull();
    showIsFull();
    return true;
}

bool draw::isListed(const QString &path) const
{
    for (const FileRecord &record : m_fileRecords) {
        if (record.path == path)
            return true;
    }
    return false;
}

void draw::listFile(const QString &path, const QString &name, const QString &dimensions, const QString &sizeText)
{
    QString expectedSize = sampleCompressedSize(path);
    if (expectedSize == QLatin1String("0"))
        expectedSize = sizeText;
    addThumbnail(m_grid, name, path);
    // Must come before addTableRow, which emits a click on the new row: onTableItemClicked looks
    // the record up by path and would find nothing.
    m_fileRecords.append(FileRecord{path, name, dimensions, sizeText, expectedSize});
    addTableRow(ui->tableWidget, name, dimensions, sizeText, path, expectedSize);
    m_currentFile = path;
    refreshPreview(path);
}

void draw::countListedFile()
{
    ++m_fileCount;
    updateCountLabel();
    // Announced with the 50th file itself, so that a running import is told at once; reports
    // already queued are turned away by refuseWhenFull.
    if (m_fileCount == kFileLimit) {
        emit IconSizeFull();
        showIsFull();
    }
}

// Besides returning "W*H", or an empty string on failure, it overwrites m_aspectRatio, m_width and
// m_height, which then describe this file.
QString draw::readImageSize(const QString &path)
{
    // Opened once as a regular file: a FIFO or device would hold the window in open().
    PictureFile picture(QDir::toNativeSeparators(path));
    // The header gives the size; a file whose header cannot be read is decoded to be sure.
    QSize size = picture.canRead() ? picture.size() : QSize();
    // A header claiming more pixels than the converter's limits is no picture to list.
    if (!picture.isOpen() || !PixelLimits::system().allows(size)) {
        qCDebug(lcWindow).noquote() << QStringLiteral("无法加载图片: ") + path;
        return QString();
    }
    if (!size.isValid() || size.isEmpty()) {
        const QImage image = picture.read();
        size = image.size();
        if (image.isNull()) {
            qCDebug(lcWindow).noquote() << QStringLiteral("无法加载图片: ") + path;
            return QString();
        }
    }
    // The height is at least 1 here, as the size is either a non-empty header size or that of a
    // decoded image. The cast avoids integer division: 800 by 600 gives 1.33 instead of 1, and the
    // returned text is "800*600".
    m_aspectRatio = static_cast<double>(size.width()) / size.height();
    m_width = QString::number(size.width());
    m_height = QString::number(size.height());
    return m_width + QLatin1Char('*') + m_height;
}

// Columns are fixed: 0 name, 1 dimensions, 2 size, 3 expected size, 4 buttons, 5 path. Other
// methods reach them by these numbers, so a change here must be made there as well.
void draw::addTableRow(QTableWidget *table, const QString &name, const QString &dimensions, const QString &sizeText,
                       const QString &path, const QString &expectedSize)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, centredItem(name));
    table->setItem(row, 1, centredItem(dimensions));
    table->setItem(row, 2, centredItem(sizeText));
    table->setItem(row, 3, centredItem(expectedSize));
    table->setItem(row, 5, centredItem(path));

    auto *cell = new QWidget(table);
    cell->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(cell);
    auto *exportButton = new QPushButton(cell);
    exportButton->setFixedSize(30, 30);
    exportButton->setStyleSheet(QStringLiteral("border-image: url(:/draw/icon/fx.png);"));
    exportButton->setToolTip(QStringLiteral("导出"));
    auto *deleteButton = new QPushButton(cell);
    deleteButton->setFixedSize(30, 30);
    deleteButton->setStyleSheet(QStringLiteral("border-image: url(:/draw/icon/sc.png);"));
    deleteButton->setToolTip(QStringLiteral("删除"));
    layout->addWidget(exportButton);
    layout->addWidget(deleteButton);
    table->setCellWidget(row, 4, cell);

    // The stored row is the position at insertion and goes stale once an earlier row is removed;
    // look entries up by button or path.
    m_rowEntries.append(FileRowEntry{exportButton, deleteButton, row, path});
    connect(exportButton, &QPushButton::clicked, this, &draw::dealExport);
    connect(deleteButton, &QPushButton::clicked, this, &draw::dealDelete);

    table->scrollToBottom();
    QTableWidgetItem *first = table->item(row, 0);
    table->setCurrentItem(first);
    // Setting the current item does not emit itemClicked, so the signal is emitted by hand to
    // treat the new row as clicked.
    emit table->itemClicked(first);
}

void draw::onTableItemClicked(QTableWidgetItem *item)
{
    if (!item)
        return;
    QTableWidgetItem *pathItem = ui->tableWidget->item(item->row(), 5);
    if (!pathItem)
        return;
    const FileRecord *record = nullptr;
    for (const FileRecord &candidate : qAsConst(m_fileRecords)) {
        if (candidate.path == pathItem->text()) {
            record = &candidate;
            break;
        }
    }
    if (!record)
        return;
    m_currentFile = record->path;
    if (m_showOriginal) {
        showScaledPixmap(ui->label, record->path);
        return;
    }
    // A copy, because record points into m_fileRecords and would dangle if that list changed
    // during the preview.
    const QString dimensions = record->dimensions;
    if (m_pageIndex == 3)
        splitDimensions(dimensions, m_width, m_height); // the rotate preview reads them
    showPagePreview(m_currentFile);
    // Split again after the preview, so that the spin boxes get this file's size whatever the
    // preview did to the fields.
    splitDimensions(dimensions, m_width, m_height);
    const QSignalBlocker blockWidth(ui->spinBox);
    const QSignalBlocker blockHeight(ui->spinBox_2);
    ui->spinBox->setValue(m_width.toInt());
    ui->spinBox_2->setValue(m_height.toInt());
    // 1920*1080 gives 1.78; a height of 0 or an unreadable one gives 0.0 instead of a division by
    // zero.
    m_rowAspectRatio = m_height.toDouble() > 0 ? m_width.toDouble() / m_height.toDouble() : 0.0;
    qCDebug(lcWindow) << "width" << m_width;
}

// Takes a folder or a list of files, the other being empty. Callers make sure that no import is
// running, since m_importThread holds just one.
void draw::startImport(const QString &folder, const QStringList &files)
{
    m_importThread = new AddFileThread(this);
    m_importThread->setParameters(folder, files, false);
    connect(m_importThread, &AddFileThread::SendFileSize, this, &draw::dealAddFileSize);
    connect(m_importThread, &AddFileThread::SendFileSizeFinished, this, &draw::dealAddFileSizeFinished);
    // Direct, so SetStop has run by the time emit returns, instead of waiting in an event queue
    // while more files are read.
    connect(this, &draw::IconSizeFull, m_importThread, &AddFileThread::SetStop, Qt::DirectConnection);
    m_importThread->start();
}

bool draw::refuseImport()
{
    if (m_fileCount == kFileLimit) {
        showIsFull();
        return true;
    }
    // Stays set from startImport until dealAddFileSizeFinished, so one import runs at a time.
    if (m_importThread) {
        showErrorNotice(QStringLiteral("正在添加图片，请勿多次操作!"));
        return true;
    }
    return false;
}

void draw::addDroppedPaths(const QStringList &paths)
{
    if (refuseImport())
        return;
    if (paths.isEmpty())
        return;
    // One dropped file that is no folder (a FIFO too: it is refused as unreadable).
    const QFileInfo single(paths.first());
    // A lone file is read here with error notices; a folder, a missing path or several paths go to
    // the import thread.
    if (paths.size() == 1 && single.exists() && !single.isDir()) {
        addImageFile(paths.first(), true);
        return;
    }
    startImport(QString(), paths);
}

void draw::handleDroppedPaths(const QStringList &paths)
{
    QStringList normalised;
    for (const QString &path : paths) {
        QString forward = path;
        forward.replace(QLatin1Char('\\'), QLatin1Char('/'));
        normalised << forward;
    }
    qCDebug(lcWindow) << "文件数量:" << normalised.size();
    // Pages up to 5 work on the file list. Page 7 takes the first path alone, an empty string if
    // there is none, and other pages ignore the drop.
    if (m_pageIndex <= 5)
        addDroppedPaths(normalised);
    else if (m_pageIndex == 7)
        chooseImageForPictureWords(normalised.value(0));
}

void draw::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void draw::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    handleDroppedPaths(FileDropRouter::localPaths(event->mimeData()));
}

void draw::wakeFromSecondInstance()
{
    // A window in its teardown is not shown again: the program is ending.
    if (m_tearingDown)
        return;
    qCDebug(lcWindow) << "woken by a second start";
    showMinimized();
    showNormal();
    raise();
    activateWindow();
}

void draw::dealAddFile()
{
    if (m_fileCount == kFileLimit) {
        showIsFull();
        return;
    }
    const QString path = chooseFileForImport();
    if (!path.isEmpty())
        addImageFile(path, true);
}

void draw::dealFolder()
{
    if (refuseImport())
        return;
    const QString folder = chooseFolderForImport();
    // Checked a second time because the dialog runs its own event loop, in which a drop can start
    // an import.
    if (!folder.isEmpty() && !m_importThread)
        startImport(folder, QStringList());
}

bool draw::dealAddFileSize(QString dir, bool AllorSingle, QString name, QString size, QString filesize, bool jieguo)
{
    Q_UNUSED(AllorSingle);
    if (!jieguo || m_tearingDown)
        return false;
    ui->stackedWidget_3->setCurrentIndex(0);
    // Events handled here may list further files, so the limit and duplicate tests follow it.
    QCoreApplication::processEvents();
    if (refuseWhenFull() || isListed(dir))
        return false;
    selectOptionPage();
    m_hasFiles = true;
    listFile(dir, name, size, filesize);
    // Counted before other reports get their turn: one handled inside the processing
    // below must see this file, or the list would pass its limit.
    countListedFile();
    QCoreApplication::processEvents();
    return true;
}

void draw::dealAddFileSizeFinished()
{
    qCDebug(lcWindow) << "Slot called, sender:" << sender();
    auto *thread = qobject_cast<AddFileThread *>(sender());
    if (!thread)
        return;
    thread->quit();
    // The report can precede the end of run(), and a running QThread must not be destroyed;
    // clearing m_importThread afterwards lets refuseImport accept a new import.
    thread->wait();
    thread->deleteLater();
    if (m_importThread == thread)
        m_importThread = nullptr;
}

void draw::lowerFileCount()
{
    --m_fileCount;
    if (m_fileCount == 0) {
        ui->stackedWidget_3->setCurrentIndex(1);
        m_hasFiles = false;
    }
    updateCountLabel();
}

// entry must not refer into m_rowEntries: removeRowEntry takes that element out while its path and
// buttons are still needed below.
void draw::removeListedFile(const FileRowEntry &entry)
{
    for (int row = ui->tableWidget->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem *pathItem = ui->tableWidget->item(row, 5);
        if (pathItem && pathItem->text() == entry.path) {
            ui->tableWidget->removeRow(row);
            break;
        }
    }
    removeRowEntry(entry.deleteButton);
    removeFileRecord(entry.path);
    // Deferred: the removal may have started from one of these buttons or tiles.
    if (entry.exportButton)
        entry.exportButton->deleteLater();
    if (entry.deleteButton)
        entry.deleteButton->deleteLater();
    clearThumbnailGrid();
    fillThumbnailGrid();
}

void draw::dealDelete()
{
    lowerFileCount();

    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) {
        qCWarning(lcWindow) << "Invalid sender in dealDelete()";
        return;
    }
    for (const FileRowEntry &entry : qAsConst(m_rowEntries)) {
        if (entry.deleteButton != button)
            continue;
        if (entry.path.isEmpty())
            break;
        removeListedFile(FileRowEntry(entry)); // a copy: the entry leaves the list
        return;
    }
    qCWarning(lcWindow) << "No matching button found";
}

void draw::removeFileRecord(const QString &path)
{
    for (int i = m_fileRecords.size() - 1; i >= 0; --i) {
        if (m_fileRecords.at(i).path == path)
            m_fileRecords.removeAt(i);
    }
}

void draw::removeRowEntry(QObject *deleteButton)
{
    for (int i = m_rowEntries.size() - 1; i >= 0; --i) {
        if (m_rowEntries.at(i).deleteButton == deleteButton)
            m_rowEntries.removeAt(i);
    }
}

void draw::dealDeleteAll()
{
    m_fileCount = 0;
    updateCountLabel();
    ui->stackedWidget_3->setCurrentIndex(1);
    m_hasFiles = false;
    m_pageIndex = 0;
    m_targetSuffix = QStringLiteral(".jpg");
    ui->stackedWidget->setCurrentIndex(0);
    // What shows is what the next job does: the format tool, converting to "jpg".
    ui->pushButton->setChecked(true);
    ui->comboBox_2->setCurrentIndex(0);
    ui->label_56->setText(pageHint(QStringLiteral("转换")));
    ui->tableWidget->setColumnHidden(3, true);
    // Starts one past the last row, where removeRow does nothing, and goes down so that the
    // remaining indices hold: 3 rows give 3, 2, 1, 0.
    for (int row = ui->tableWidget->rowCount(); row >= 0; --row)
        ui->tableWidget->removeRow(row);
    // takeAt passes on ownership of the layout item, and deleting the item leaves its widget
    // alive, so the tile is released separately.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *tile = item->widget())
            tile->deleteLater();
        delete item;
    }
    m_gridCount = 0;
    m_fileRecords.clear();
    for (const FileRowEntry &entry : qAsConst(m_rowEntries)) {
        delete entry.exportButton;
        delete entry.deleteButton;
    }
    m_rowEntries.clear();
}

void draw::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() <= 50) {
        // The cursor's distance from the window corner: cursor (500,320) and window (400,300) give
        // (100,20), and moving the cursor to (550,340) puts the window at (450,320).
        m_dragOffset = event->globalPos() - pos();
        event->accept();
    }
}

void draw::mouseMoveEvent(QMouseEvent *event)
{
    // A null offset means that no drag began in the top strip, so other moves are ignored.
    if ((event->buttons() & Qt::LeftButton) && !m_dragOffset.isNull()) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

void draw::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = QPoint(0, 0);
        event->accept();
    }
}
