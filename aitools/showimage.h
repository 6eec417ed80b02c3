#pragma once
#include "ui_showimage.h"

#include <QWidget>

class QMovie;

// The large view of one generated picture with its details, export and delete.
class ShowImage : public QWidget
{
    Q_OBJECT
public:
    explicit ShowImage(QWidget *parent = nullptr);

    // The page's waiting look while a picture is made: nothing to export or delete.
    void showWaiting();

    Ui::ShowImageClass ui;
    QMovie *m_movie = nullptr;
    QString m_path;
    int m_id = 0;

signals:
    void ShanShu(QString path, int id);
    void DaoChu(QString path);

public slots:
    void Information(QString path, int id);
    void dealMovie();
};

// The animation's current frame, scaled into label.
void showMovieFrame(QMovie *movie, QLabel *label);
// path's picture scaled into label's contents, centred; false when it does not load.
bool showScaledPicture(const QString &path, QLabel *label);
