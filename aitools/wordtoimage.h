#pragma once
#include "ui_wordtoimage.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AIFinished;
class AITurn;
class ErrorImage;
class QGridLayout;
class QTemporaryDir;
class ShowImage;
class WordToImageInit;
class WordToImageThread;

// One tile of the result grid and the picture file it shows.
struct ResultTileRecord
{
    QString path;
    AITurn *tile = nullptr;
    int id = 0;
};

// The text-to-image page: prompt, presets, ratio and advanced options, the generate
// button, and the grid of generated pictures with their view, export and delete.
class WordToImage : public QWidget
{
    Q_OBJECT
public:
    // Put into a page layout by its owner: the argument is not used.
    explicit WordToImage(QWidget *parent = nullptr);
    ~WordToImage() override;

    Ui::WordToImageClass ui;
    QGridLayout *m_resultGrid = nullptr;
    int m_tileCount = 0;
    QString m_size;
    double m_guidanceScale = 2.5;
    double m_seed = -1;
    ShowImage *m_showImage = nullptr;
    QList<ResultTileRecord *> m_tiles;
    AIFinished *m_aiFinished = nullptr;
    QMap<QString, QString> m_presets;
    int m_presetIndex = 1;
    ErrorImage *m_errorImage = nullptr;
    QString m_workDir;
    WordToImageThread *m_thread = nullptr;
    std::string m_token;
    int m_uid = 0;
    QWidget *loginPrompt = nullptr;

    // Service addresses handed to each generation; tests aim them at a stand-in.
    QString m_userServiceBase;
    QString m_imageGenerationBase;
    // Asks for the export folder; tests preset the answer (empty: cancelled).
    std::function<QString()> m_chooseFolder;

    void clearResultTiles();
    void startHistoryLoad();
    void removeHistoryEntry(QString key);
    void toggleAdvancedSettings();
    void chooseOutputFolder();
    void createWorkFolder();
    void makeRoundedThumbnail(const QString &path, QLabel *label);

signals:
    void ImageShengCheng(int num);
    void SendDengLu();

public slots:
    void dealTextEdit();
    void dealBiLi();
    void dealWenBen(int value);
    void dealZhongZi();
    void dealSetZhongZi(double value);
    void dealShengCheng();
    void dealThreadFinished();
    void dealDaoChu(QString path);
    void dealShanChu(QString path, int id);
    void dealMyLabelClicked();
    void dealUpDateMyLabel();
    void dealInit(QString path, int id);
    void dealIntThreadFinished();
    void dealShengCheng2(QString path, int id);
    void dealDengLu();

private:
    void startGeneration();
    // "#yyyy-MM-dd_hh_mm_ss" of the press, or of the next second that names nothing yet;
    // nothing when every second within reach is taken.
    std::optional<QString> newGenerationStamp(const QString &name) const;
    void addTile(const QString &path, int id, bool generated);
    void relayTiles();
    void removeLoadFolder(const QString &folder);
    void showError(const QString &text);
    void setSpacer(int height);

    std::unique_ptr<QTemporaryDir> m_workFolder;
    QString m_desktop;
    bool m_pictureArrived = false;
    bool m_handingOver = false; // a press is in the login hand-over, no thread yet
    // Keys of tiles deleted while their generation thread still ran.
    QSet<QString> m_forgetAfterThread;
    // The loader whose reports count; older ones are stopping and only waited for.
    QPointer<WordToImageInit> m_loader;
    QList<QPointer<WordToImageInit>> m_loaders;
    QString m_loaderFolder; // the current (or last) loader's folder
    int m_loadCount = 0;
    bool m_loadPending = false; // a load asked for while a replaced loader still ends
};

// The tile name made from a prompt: line breaks dropped; wider than 50 px in metrics, its
// first four characters (two when one of them is a CJK ideograph) and "..."; then made a
// plain file name.
QString tileNameFromPrompt(const QString &prompt, const QFontMetrics &metrics);
// One plain file name: "/", "\", control characters and the characters Windows forbids
// become "_", "." and ".." are never the whole name, and it stays short.
QString plainFileName(const QString &name);
