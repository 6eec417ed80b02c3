#pragma once
#include "ui_aboutme.h"

#include <QString>
#include <QWidget>

// The about box: logo, product name, installed version and links to the maker's pages.
// Made once by the main window; closing only hides it.
class AboutMe : public QWidget
{
    Q_OBJECT
public:
    // Always a window of its own: the parent it is given is not used.
    explicit AboutMe(QWidget *parent = nullptr);

    void showInstalledVersion();

    Ui::AboutMeClass ui;
    // The maker's site; tests aim it elsewhere.
    QString m_webSiteBase;

public slots:
    void dealWebsite();
    void dealUser();
    void dealPrivate();

private:
    void openPage(const QString &page);
};
