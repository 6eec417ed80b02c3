#pragma once
#include "ui_aifinished.h"

#include <QWidget>

// "成功导出！" after an export, with a button that opens the exported file's folder.
class AIFinished : public QWidget
{
    Q_OBJECT
public:
    explicit AIFinished(QWidget *parent = nullptr);

    Ui::AIFinishedClass ui;
    QString m_path;

public slots:
    void dealPath();
};
