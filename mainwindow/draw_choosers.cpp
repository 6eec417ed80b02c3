// The file and folder choosers of the file list.
#include "draw.h"

#include "dialogseam.h"
#include "userfolders.h"

#include <QFileDialog>

// Asks for an import file or folder: a preset answer taken from DialogSeam is returned at once,
// and only without one does a modal dialog open. Cancelling the dialog gives an empty string,
// which callers must test for.
QString draw::chooseFileForImport()
{
    QString answer;
    if (DialogSeam::takePresetAnswer(answer))
        return answer;
    return QFileDialog::getOpenFileName(nullptr, QStringLiteral("选择图片文件"), Platform::desktopFolder(),
                                        QStringLiteral("图片文件 (*.jpg *.jpeg *.jpe *.bmp *.png *.ico *.xbm *.xpm *.webp)"));
}

QString draw::chooseFolderForImport()
{
    QString answer;
    if (DialogSeam::takePresetAnswer(answer))
        return answer;
    return QFileDialog::getExistingDirectory(this, tr("选择文件夹"), QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}
