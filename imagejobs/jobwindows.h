#pragma once
#include "ui_exportinterface.h"
#include "ui_finished.h"

#include <QString>
#include <QWidget>

// Shown while a job runs: which image of a batch was finished last, and a cancel button.
class ExportInterface : public QWidget
{
    Q_OBJECT
public:
    explicit ExportInterface(QWidget *parent = nullptr);

    Ui::ExportInterfaceClass ui;
    // Progress maximum: the number of files of the running batch, 0 otherwise.
    int total = 0;

signals:
    void SendCancel(bool flag);

public slots:
    void GetShowSize(int num);
    void dealCancel();
};

// The outcome of a job, with a button that opens the output folder.
class Finished : public QWidget
{
    Q_OBJECT
public:
    explicit Finished(QWidget *parent = nullptr);

    // Takes the arguments of the worker's Pushfinished. Every label is set each time,
    // so a window left open never shows an earlier job's verdict.
    void setResult(QString lastname, int num, int falsenum, QString content);

    Ui::FinishedClass ui;
    QString lastname;

public slots:
    void dealPosition();
    void resetAndClose();

private:
    void showSuccess(const QString &text);
};
