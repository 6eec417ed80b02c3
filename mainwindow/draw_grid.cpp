// The thumbnail grid: one tile per listed file, five to a row, rebuilt from the file
// list after every removal so its order is the list's and it has no gaps.
#include "draw.h"
#include "ui_draw.h"

#include "icondraw.h"
#include "logcategories.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QPushButton>

namespace {
constexpr int kColumns = 5;
constexpr int kTablePage = 0;
constexpr int kGridPage = 1;
}

void draw::addThumbnail(QGridLayout *grid, const QString &name, const QString &path)
{
    auto *tile = new IconDraw();
    tile->setImage(name, path, m_tempDir);
    grid->addWidget(tile, m_gridCount / kColumns, m_gridCount % kColumns);
    ++m_gridCount;
    connect(tile, &IconDraw::Push, this, &draw::dealIconPush);
    connect(tile, &IconDraw::DeleteIcon, this, &draw::dealIconDelete);
    connect(tile, &IconDraw::Chose, this, &draw::dealIconChose);
}

void draw::clearThumbnailGrid()
{
    // Deferred: a removal starts from a signal of one of these tiles.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *tile = item->widget())
            tile->deleteLater();
        delete item;
    }
    m_gridCount = 0;
}

void draw::fillThumbnailGrid()
{
    for (const FileRecord &record : qAsConst(m_fileRecords))
        addThumbnail(m_grid, record.name, record.path);
}

void draw::dealShow()
{
    if (ui->stackedWidget_2->currentIndex() != kTablePage) {
        ui->stackedWidget_2->setCurrentIndex(kTablePage);
        m_thumbView = false;
    } else {
        ui->stackedWidget_2->setCurrentIndex(kGridPage);
        m_thumbView = true;
    }
}

void draw::dealIconChose(QString path, QString)
{
    // Unlike a table click, a tile always shows the effect.
    m_currentFile = path;
    showPagePreview(path);
}

void draw::dealIconDelete(QString path, QString)
{
    lowerFileCount();
    for (const FileRowEntry &entry : qAsConst(m_rowEntries)) {
        if (entry.path == path && !path.isEmpty()) {
            removeListedFile(FileRowEntry(entry)); // a copy: the entry leaves the list
            return;
        }
    }
    qCWarning(lcWindow) << "No matching button found";
}
