#include "aiturn.h"

#include "showimage.h"
#include "singlepressbutton.h"

#include <QMovie>

namespace {
constexpr int kNameWidth = 170;
}

QString breakNameOnce(const QString &name, const QFontMetrics &metrics, int maxWidth)
{
    if (metrics.horizontalAdvance(name) <= maxWidth)
        return name;
    int sum = 0;
    for (int i = 0; i < name.size(); ++i) {
        sum += metrics.horizontalAdvance(name.at(i));
        if (sum > maxWidth)
            return name.left(i) + QLatin1Char('\n') + name.mid(i);
    }
    return name;
}

AITurn::AITurn(QWidget *)
    : QWidget(nullptr)
{
    ui.setupUi(this);
    m_movie = new QMovie(QStringLiteral(":/draw/icon/q.gif"), QByteArray(), this);
    m_movie->start();
    setFixedSize(175, 135);
    connect(m_movie, &QMovie::updated, this, &AITurn::dealAIMovie);
    connect(ui.widget, &IconShow::ShowPushButton, this, [this] { ui.stackedWidget->setCurrentWidget(ui.page_3); });
    connect(ui.widget, &IconShow::ShowLabel, this, [this] { ui.stackedWidget->setCurrentWidget(ui.page_4); });
    connect(ui.pushButton_3, &QPushButton::clicked, this, [this] {
        if (!m_path.isEmpty())
            emit Daochu(m_path);
    });
    connect(ui.pushButton_4, &QPushButton::clicked, this, [this] {
        if (!m_path.isEmpty())
            emit ShanChu(m_path, m_id);
    });
    ignoreDoubleClicks(ui.pushButton_4);
    connect(findChild<MyLabel *>(), &MyLabel::SendClicked, this, [this] { emit SendPath(m_path, m_id); });
}

void AITurn::dealAIMovie()
{
    showMovieFrame(m_movie, ui.label);
}

void AITurn::setPicture(QString path, int id)
{
    m_path = path;
    m_id = id;
    ui.label->hide();
    m_movie->stop(); // nothing shows it any more
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    ui.label_4->ensurePolished(); // the form's style sheet sets the font
    ui.label_4->setTextFormat(Qt::PlainText); // a name made from the user's prompt
    ui.label_4->setText(breakNameOnce(name, QFontMetrics(ui.label_4->font()), kNameWidth));
    showScaledPicture(path, ui.label_3);
}
