#pragma once
#include "ui_aiturn.h"

#include <QWidget>

class QMovie;

// One result tile of the page's grid: the picture and its name, or export and delete
// while the mouse is over it.
class AITurn : public QWidget
{
    Q_OBJECT
public:
    // Always without parent until the page's grid takes it: the argument is not used.
    explicit AITurn(QWidget *parent = nullptr);

    void setPicture(QString path, int id);

    Ui::AITurnClass ui;
    QMovie *m_movie = nullptr;
    QString m_path;
    int m_id = 0;

signals:
    void SendPath(QString path, int id);
    void Daochu(QString path);
    void ShanChu(QString path, int id);

public slots:
    void dealAIMovie();
};

// name broken once before the character at which its width in metrics passes
// maxWidth; unchanged when it fits.
QString breakNameOnce(const QString &name, const QFontMetrics &metrics, int maxWidth);
