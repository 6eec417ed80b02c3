#pragma once
#include <QMainWindow>
#include <QString>

namespace Ui {
class IconDrawClass;
}

// One tile of the thumbnail grid: a small picture of a listed image with its name, and
// export and delete buttons while the mouse is over it. Each tile has a thumbnail file
// of its own and removes it when it goes.
class IconDraw : public QMainWindow
{
    Q_OBJECT
public:
    // The tile is made without a parent; the grid's layout adopts it.
    explicit IconDraw(QWidget *parent = nullptr);
    ~IconDraw() override;

    // Makes the thumbnail of path inside folder and shows it with name.
    void setImage(const QString &name, const QString &path, const QString &folder);

    QString thumbnailFile() const { return thumbnailPath; }

signals:
    void Push(QString path, QString name);
    void DeleteIcon(QString path, QString name);
    void Chose(QString path, QString name);

public slots:
    void dealPush();
    void dealDelete();
    void dealShowPushbutton();
    void dealLabel();
    void dealClicked();

private:
    void makeThumbnail(const QString &source);

    Ui::IconDrawClass *ui;
    QString thumbnailPath;
    QString path;
    QString name;
};
