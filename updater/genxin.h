#pragma once
#include "ui_genxin.h"

#include <QWidget>

class CTolbrinFile;
class MyTitleBar;

// The updater's window: offers a newer version, runs the update through the worker and
// ends either with "更新完成" or with the failure box and a restart of the old program.
class genxin : public QWidget
{
    Q_OBJECT
public:
    explicit genxin(QWidget *parent = nullptr);

    // The worker's reports: percent, -1 for a failure, 100 to finish.
    void setProgress(int value);
    // True when the constructor found a version newer than the installed one.
    bool offersNewerVersion() const { return newVersionId > 0; }

signals:
    // The update step has ended (true: every file in place and the version recorded).
    void updateEnded(bool succeeded);

public slots:
    void onButtonMinClicked();
    void onButtonCloseClicked();
    void add();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString newVersionText() const;
    QString mainProgramPath() const;
    // False when the registry could not be written.
    bool recordNewVersion();
    void showFinalButton(const QString &text);
    void fail();

    Ui_genxinClass ui;
    MyTitleBar *titleBar = nullptr;
    double progress = 0;
    int newVersionId = 0;
    CTolbrinFile *worker = nullptr;
    QString appDir;
};
