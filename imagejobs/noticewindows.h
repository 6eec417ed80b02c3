#pragma once
#include "ui_addfilecontent.h"
#include "ui_errorimage.h"
#include "ui_isfull.h"
#include "ui_myerrorpaint.h"
#include "ui_upframe.h"

#include <QWidget>

// Small frameless notices. Each is built once by its owner and reused; closing only
// hides it. Owners reach the form's widgets through `ui`.

// Shows whatever message its owner puts into label_3.
class ErrorImage : public QWidget
{
    Q_OBJECT
public:
    // Always a top-level window: the argument is not used.
    explicit ErrorImage(QWidget *parent = nullptr);

    void setMessage(const QString &text);

    Ui::ErrorImageClass ui;
};

// The file list already holds 50 files.
class IsFull : public QWidget
{
    Q_OBJECT
public:
    explicit IsFull(QWidget *parent = nullptr);

    Ui::IsFullClass ui;
};

// Built by the main window with the others; never shown.
class MyErrorPaint : public QWidget
{
    Q_OBJECT
public:
    explicit MyErrorPaint(QWidget *parent = nullptr);

    Ui::MyErrorPaintClass ui;
};

// Built by the main window with the others; never shown.
class AddFileContent : public QWidget
{
    Q_OBJECT
public:
    explicit AddFileContent(QWidget *parent = nullptr);

    Ui::AddFileContentClass ui;
};

// The installed version is the newest.
class UpFrame : public QWidget
{
    Q_OBJECT
public:
    explicit UpFrame(QWidget *parent = nullptr);

    Ui::UpFrameClass ui;

public slots:
    void hideOnOk();
};
