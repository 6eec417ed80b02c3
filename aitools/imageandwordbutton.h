#pragma once
#include "ui_imageandwordbutton.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QMovie;

// One saved picture-with-words record in the page's list: thumbnail, name, the start of
// the answer and a close button. A click asks the page to show the record, the close
// button to delete it. The page makes five and reuses them.
class ImageAndWordButton : public QWidget
{
    Q_OBJECT
public:
    ImageAndWordButton();

    void setData(const QString &path, const QString &question, const QString &answer, const QString &name, int id);
    static QString shortenAnswer(const QString &text);

    Ui::ImageAndWordButtonClass ui;
    QPoint m_pressPos;
    unsigned long m_pressTime = 0;
    QString m_path;
    QString m_question;
    QString m_answer;
    int m_id = 0;
    QMovie *m_movie = nullptr;

signals:
    void SendInfor(QString path, QString question, QString anwser);
    void SendShanChu(QString path, int id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_pressedPath;
    int m_pressedId = 0;
};
