#pragma once
#include "ui_imageandword.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <string>

class ErrorImage;
class ImageAndWordButton;
class ImageAndWordInit;
class ImageAndWordThread;
class PictureFile;
class QImage;
class QMovie;
class QVBoxLayout;

// The picture-with-words page: choose a picture, send it to the vision service, read the
// lines it wrote; on the right the user's saved records, five to a page, as cards.
class ImageAndWord : public QWidget
{
    Q_OBJECT
public:
    explicit ImageAndWord(QWidget *parent = nullptr);
    ~ImageAndWord() override;

    void setChosenImage(const QString &path);
    void hideRecordCards();
    void startRecordLoad();

    Ui::ImageAndWordClass ui;
    QString m_chosenPath;
    ErrorImage *m_notice = nullptr;
    QMovie *m_loadingMovie = nullptr;
    ImageAndWordInit *m_recordLoader = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    int m_currentPage = 1;
    int m_totalPages = 1;
    ImageAndWordThread *m_visionThread = nullptr;
    int m_pageFullMark = 0;
    std::string m_token; // written by the main window; empty while nobody is logged in
    int m_uid = 0;
    QString m_cacheFolder;
    QString m_tempFolder;

    // Where the threads send their requests; the build's settings unless a test aims
    // them elsewhere.
    QString m_visionHost;
    QString m_imageServiceBase;

    ImageAndWordButton *cardAt(int position) const;

signals:
    void ImageShengCheng(int num);
    void SendDenglu();

public slots:
    void dealShengCheng();
    void dealThreadFinished();
    void dealAIMovie();
    void dealAnwser(QString anwser, QString name, QString path, int id);
    void dealButtonClicked(QString path, QString ques, QString anws);
    void dealTextEdit();
    void dealChoiceFile();
    void dealShanChu(QString path, int id);
    void dealInitThreadFinished();
    void dealShowButton(int size, int page);
    void dealInit(QString path, QString ask, QString answer, int id, int all, int page, int num);
    void dealBefore();
    void dealAfter();
    void dealOneShowQuan(int num);

private:
    bool checkImageFile(const QString &path, QImage *decoded = nullptr);
    void reloadRecordPage(int page);
    void deleteImageCaption(int id);
    void setupFolders();
    void createRecordCard(int index);
    void fillRecordCard(const QString &path, const QString &ask, const QString &answer, int id, int num);
    void insertNewRecordCard(const QString &answer, const QString &name, const QString &path, int id);
    QString newRecordCachePath(const QString &path, const QString &name);
    void showCardSpinners();
    QString detectImageFormat(PictureFile &picture, const QString &path);

    void startSend();
    void startLoader(int page, const QString &objectName);
    void showNotice(const QString &text);
    void showPicture(const QString &path, const QPixmap &picture);
    void setTotalPagesFromCount();

    // Every loader started and not yet finished, the replaced ones too: all are stopped
    // and waited for before the page goes away.
    QList<ImageAndWordInit *> m_loaders;
    // Records the user has on the service, as the last load reported and the sends since.
    int m_recordCount = 0;
    bool m_answerArrived = false;
    bool m_handingOver = false; // a press is in the login hand-over, no thread yet
    bool m_refillAfterDelete = false; // a record was deleted, the page not yet refilled
};
