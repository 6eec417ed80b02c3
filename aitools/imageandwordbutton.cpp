#include "imageandwordbutton.h"

#include "logcategories.h"
#include "picturefile.h"
#include "resourceloading.h"
#include "singlepressbutton.h"

#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>

namespace {
const char kRestingStyle[] = "#widget{background-color: rgba(241, 246, 253,105);border-radius: 10px;}";
const char kHoverStyle[] = "#widget{background-color: rgb(241, 246, 253);border-radius: 10px;}";
constexpr int kClickDistance = 5;
constexpr unsigned long kClickMs = 300;
constexpr int kNameWidth = 200;

bool isIdeograph(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
}
} // namespace

ImageAndWordButton::ImageAndWordButton()
    : QWidget(nullptr)
{
    loadDrawResources();
    useCjkFontForFormFamilies();
    ui.setupUi(this);
    setFixedSize(245, 100);
    // The CJK font here draws ideographs a full em wide on taller lines than the form's
    // "黑体": at its 15 px a shortened answer takes four lines of a three-line box; at
    // 13 px it shows whole.
    ui.label_3->setStyleSheet(ui.label_3->styleSheet().replace(QLatin1String("font: 15px"),
                                                               QLatin1String("font: 13px")));
    ui.widget->setStyleSheet(QString::fromLatin1(kRestingStyle));

    m_movie = new QMovie(QStringLiteral(":/draw/icon/q.gif"), QByteArray(), this);
    connect(m_movie, &QMovie::frameChanged, this, [this] {
        ui.label_4->setPixmap(m_movie->currentPixmap().scaled(ui.label_4->size(), Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation));
    });
    m_movie->start();
    // The record deleted is the one the card showed when the button went down, even when
    // the card is refilled before it comes up.
    connect(ui.pushButton, &QPushButton::pressed, this, [this] {
        m_pressedPath = m_path;
        m_pressedId = m_id;
    });
    connect(ui.pushButton, &QPushButton::clicked, this, [this] { emit SendShanChu(m_pressedPath, m_pressedId); });
    ignoreDoubleClicks(ui.pushButton);
}

void ImageAndWordButton::setData(const QString &path, const QString &question, const QString &answer,
                                 const QString &name, int id)
{
    ui.widget_2->hide();
    m_path = path;
    m_question = question;
    m_answer = answer;
    m_id = id;

    // The record's picture as a viewer shows it: a phone's photo is turned by its tag.
    const QPixmap picture = QPixmap::fromImage(PictureFile(path).read());
    if (!picture.isNull())
        ui.label->setPixmap(picture.scaled(ui.label->contentsRect().size(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
    else
        ui.label->clear(); // never the previous record's picture
    ui.label->setAlignment(Qt::AlignCenter);

    ui.label_2->setWordWrap(false);
    ui.label_2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString title = name + (dot < 0 ? QString() : path.mid(dot));
    // Record texts come from the service: shown as they are, never as markup.
    ui.label_2->setTextFormat(Qt::PlainText);
    ui.label_2->setText(ui.label_2->fontMetrics().elidedText(title, Qt::ElideRight, kNameWidth));
    ui.label_2->setToolTip(Qt::convertFromPlainText(path));

    ui.label_3->setWordWrap(true);
    QString plain = answer;
    plain.remove(QLatin1Char('_'));
    ui.label_3->setTextFormat(Qt::PlainText);
    ui.label_3->setText(shortenAnswer(plain));
    ui.label_3->setToolTip(Qt::convertFromPlainText(plain));
}

QString ImageAndWordButton::shortenAnswer(const QString &text)
{
    const QString head = text.left(32);
    const int ideographs = int(std::count_if(head.begin(), head.end(), isIdeograph));
    qCDebug(lcAiTools) << ideographs;
    if (ideographs >= 32)
        return text.left(32);
    if (ideographs >= 28)
        return text.left(33);
    return text.left(34);
}

void ImageAndWordButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->pos();
    m_pressTime = event->timestamp();
}

void ImageAndWordButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int distance = (event->pos() - m_pressPos).manhattanLength();
    const unsigned long held = static_cast<unsigned long>(event->timestamp()) - m_pressTime;
    if (distance < kClickDistance && held < kClickMs) {
        qCDebug(lcAiTools) << "鼠标左键单击";
        emit SendInfor(m_path, m_question, m_answer);
    }
}

void ImageAndWordButton::enterEvent(QEvent *)
{
    ui.widget->setStyleSheet(QString::fromLatin1(kHoverStyle));
}

void ImageAndWordButton::leaveEvent(QEvent *)
{
    ui.widget->setStyleSheet(QString::fromLatin1(kRestingStyle));
}

void ImageAndWordButton::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
