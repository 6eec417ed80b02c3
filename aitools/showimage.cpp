/*
 * Shows one picture at a time in a frameless window, decoded no larger than its label needs where
 * the format allows it. The window has two states that share m_path: waiting, with an empty path
 * and a running animation, and showing, with the path and id that the export and delete buttons
 * then emit. The buttons do no work themselves; they emit a signal and hide the window.
 */
#include "showimage.h"

#include "resourceloading.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMovie>

void showMovieFrame(QMovie *movie, QLabel *label)
{
    label->setPixmap(movie->currentPixmap().scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool showScaledPicture(const QString &path, QLabel *label)
{
    // Only the label's size is shown: a format that can decode straight to it (JPEG, as
    // every tile file) never holds a picture of a hundred megapixels whole.
    const QSize box = label->contentsRect().size();
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && !box.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // A 4000x10 strip in a 300x300 box would fit as 300x0; raising it to at least 1x1 keeps a
        // size that can be decoded.
        const QSize fitted = full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // The reader is asked only to shrink. A smaller picture is decoded at its own size and
        // enlarged by the pixmap scaling below.
        if (fitted.width() < full.width())
            reader.setScaledSize(fitted);
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    label->setPixmap(QPixmap::fromImage(picture).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
    return true;
}

// The parent argument is not passed on, so this is a top-level window and its creator has to
// delete it.
ShowImage::ShowImage(QWidget *)
    : QWidget(nullptr)
{
    loadDrawResources();
    ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::SubWindow);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &QWidget::close);
    m_movie = new QMovie(QStringLiteral(":/draw/icon/q.gif"), QByteArray(), this);
    connect(m_movie, &QMovie::updated, this, &ShowImage::dealMovie);
    connect(ui.pushButton, &QPushButton::clicked, this, [this] {
        if (m_path.isEmpty())
            return;
        emit DaoChu(m_path);
        hide();
    });
    connect(ui.pushButton_2, &QPushButton::clicked, this, [this] {
        if (m_path.isEmpty())
            return;
        emit ShanShu(m_path, m_id);
        hide();
    });
    m_movie->start();
}

void ShowImage::showWaiting()
{
    // Export and delete must not act on the previous picture while this one is made.
    m_path.clear();
    m_id = 0;
    ui.label_2->setText(QStringLiteral("请稍后..."));
    ui.label->clear();
    ui.label_3->show();
    show();
    raise();
    activateWindow();
}

void ShowImage::dealMovie()
{
    showMovieFrame(m_movie, ui.label_3);
}

void ShowImage::Information(QString path, int id)
{
    m_path = path;
    m_id = id;
    // An empty path is stored, which disarms both buttons, but the window is neither filled nor
    // shown.
    if (path.isEmpty())
        return;
    ui.label_3->hide();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QFileInfo file(path);
    // A missing file counts as 0 bytes, and an unreadable size of -1x-1 is raised to 0x0, so the
    // details never show negative numbers.
    const qint64 bytes = file.isFile() ? file.size() : 0;
    const QSize size = QImageReader(path).size().expandedTo(QSize(0, 0));
    const QString width = QString::number(size.width());
    const QString height = QString::number(size.height());
    // 1572864 bytes give 1.5, shown as 1.500MB.
    const double megabytes = double(bytes) / 1024 / 1024;
    ui.label_2->setTextFormat(Qt::PlainText); // the name comes from the user's prompt
    ui.label_2->setText(QStringLiteral("名字:") + name + QStringLiteral(" ") + QStringLiteral("尺寸:") + width
                        + QStringLiteral("*") + height + QStringLiteral(" ") + QStringLiteral("大小:")
                        + QString::number(megabytes, 'f', 3) + QStringLiteral("MB ") + QStringLiteral("宽度:") + width
                        + QStringLiteral("像素 高度:") + height + QStringLiteral("像素"));
    if (!showScaledPicture(path, ui.label))
        ui.label->clear();
    show();
    raise();
    activateWindow();
}
