// Option pages: each control keeps its value as text ready for the converter.
#include "draw.h"
#include "ui_draw.h"

#include "dialogseam.h"
#include "logcategories.h"
#include "pixellimits.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QSignalBlocker>
#include <cmath>
#include <limits>

namespace {

// In this and the following tables, the position of an entry is the index that the matching
// control sends. Reordering a table without its control would silently assign the wrong values.
const QStringList kTargetSuffixes{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".jpe"),
                                  QStringLiteral(".bmp"), QStringLiteral(".png"),  QStringLiteral(".ico"),
                                  QStringLiteral(".xbm"), QStringLiteral(".xpm"),  QStringLiteral(".pdf"),
                                  QStringLiteral(".webp")};
const QStringList kRotations{QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("0"), QStringLiteral("-90"),
                             QStringLiteral("-180")};
// "100%" keeps the size; "0%" would make every size job fail.
const QStringList kProportions{QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%"),
                               QStringLiteral("200%"), QStringLiteral("400%")};
const QStringList kMoonlight{QStringLiteral("0"), QStringLiteral("0.2"), QStringLiteral("0.5"), QStringLiteral("0.8")};
const QStringList kOilPaint{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")};
const QStringList kColourModes{QStringLiteral("original"), QStringLiteral("color"), QStringLiteral("Rec709Luma"),
                               QStringLiteral("Rec709Luminance")};
const QStringList kTextStyles{QStringLiteral("dange"), QStringLiteral("dangeqingxie"), QStringLiteral("pingpu"),
                              QStringLiteral("pingpuqingxie")};
// The trailing comma is part of the value and is stored in m_textColor as it stands.
const QStringList kTextColours{QStringLiteral("255,0,0,"),     QStringLiteral("255,128,0,"),
                               QStringLiteral("255,255,0,"),   QStringLiteral("0,255,0,"),
                               QStringLiteral("0,255,255,"),   QStringLiteral("0,0,255,"),
                               QStringLiteral("128,0,255,"),   QStringLiteral("128,128,128,"),
                               QStringLiteral("255,105,180,"), QStringLiteral("255,255,255,"),
                               QStringLiteral("0,0,0,"),       QStringLiteral("139,69,19,")};
// Used by both the text and the picture watermark: index 1 means "0.75" in either.
const QStringList kOpacities{QStringLiteral("1"), QStringLiteral("0.75"), QStringLiteral("0.5"), QStringLiteral("0.25")};
const QStringList kPictureScales{QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("0%"),
                                 QStringLiteral("200%"), QStringLiteral("400%")};

// The filter only narrows what the dialog offers; dealWaterImageOpen still tests the chosen file
// itself.
const QString kPictureFilter = QStringLiteral("图片文件 (*.jpg *.jpeg *.jpe *.bmp *.png *.ico *.xbm *.xpm *.webp)");

// All selectors are limited to the disabled state, so the style can stay set when the group is
// enabled again.
const QString kPositionDisabledStyle = QStringLiteral(
    "QGroupBox:disabled {   color: #808080;   border: 1px solid #dcdcdc;}QRadioButton:disabled {   color: #606060;}"
    "QRadioButton::indicator:disabled {background-color: #F0F0F0;}QLabel:disabled {   color: #FF0000;   "
    "background: #F0F0F0;}");
const QString kMarginDisabledStyle = QStringLiteral(
    "QGroupBox:disabled {   color: #808080;   border: 1px solid #dcdcdc;}QRadioButton:disabled {   color: #606060;}"
    "QRadioButton::indicator:disabled {background-color: #F0F0F0;}QLabel:disabled {   color: rgb(136, 139, 155);}");

// The value of index in table; an index outside keeps the member, unless lastCoversHigher
// lets every index past the end take the last value.
void pick(const QStringList &table, int index, QString &member, bool lastCoversHigher = false)
{
    // With a table of four, index 5 leaves the member as it was, or gives the fourth value if
    // lastCoversHigher is set. A negative index changes nothing in either case. The table must not
    // be empty when lastCoversHigher is used, because last() needs an entry.
    if (index >= 0 && index < table.size())
        member = table.at(index);
    else if (lastCoversHigher && index >= table.size())
        member = table.last();
}

// Only a real ratio links width and height; 0 (nothing read yet) or infinity gives no size.
bool usableRatio(double ratio)
{
    // A height of 0 makes the division give infinity, or NaN if the width is 0 too; both are
    // refused here, so callers can divide first and test afterwards.
    return std::isfinite(ratio) && ratio > 0.0;
}

// Truncated toward zero, kept inside int so an extreme ratio cannot overflow.
int truncatedSide(double side)
{
    // Tested before the cast, because converting a double that does not fit into an int is
    // undefined behaviour.
    if (side >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(side);
}

void setBlocked(QSpinBox *spinBox, int value)
{
    // Without the block, setting one side would fire its handler, which would then recompute the
    // side the user is typing in. The handler that stores the text is also held back, so
    // dealImageWidth and dealImageHeight store the linked side themselves.
    const QSignalBlocker blocker(spinBox);
    spinBox->setValue(value);
}

const int kTextKind = 0;
const int kPictureKind = 1;

} // namespace

void draw::dealTurn(int num)
{
    pick(kTargetSuffixes, num, m_targetSuffix);
}

void draw::dealImageRotate(int num)
{
    // An index outside the table keeps the old angle, and the preview is then drawn again with
    // that one.
    pick(kRotations, num, m_rotateAngle);
    previewRotate(m_rotateAngle, m_currentFile);
}

void draw::dealImageType(int num)
{
    // Every index except 0 selects the fixed size. The mode text and the visible page are set
    // together so that they agree.
    const bool proportion = num == 0;
    m_sizeMode = proportion ? QStringLiteral("proportion") : QStringLiteral("size");
    ui->stackedWidget_4->setCurrentIndex(proportion ? 0 : 1);
}

void draw::dealImageProportion(int num)
{
    pick(kProportions, num, m_proportion);
}

void draw::dealImageCheck(int num)
{
    if (num != Qt::Checked) {
        m_keepRatio = false;
        return;
    }
    m_keepRatio = true;
    for (const FileRecord &record : qAsConst(m_fileRecords)) {
        if (record.path != m_currentFile)
            continue;
        // "1000*500" splits at position 4 into 1000 and 500, giving a ratio of 2. Text that is not
        // a number reads as 0, and the resulting 0/0 is refused by usableRatio below.
        const int star = record.dimensions.lastIndexOf(QLatin1Char('*'));
        const double width = record.dimensions.left(star).toInt();
        const double height = record.dimensions.mid(star + 1).toInt();
        m_aspectRatio = width / height;
    }
    // If no record matches the current file, m_aspectRatio still holds its earlier value, and that
    // value is what gets tested and used.
    if (!usableRatio(m_aspectRatio))
        return;
    const int width = ui->spinBox->value();
    const int height = ui->spinBox_2->value();
    // The larger side stays and the smaller one is recalculated. With a ratio of 2, 300 by 400
    // becomes 800 by 400; for equal sides the height gives way, so 300 by 300 becomes 300 by 150.
    if (width < height)
        setBlocked(ui->spinBox, truncatedSide(height * m_aspectRatio));
    else
        setBlocked(ui->spinBox_2, truncatedSide(width / m_aspectRatio));
}

void draw::dealImageWidth(int num)
{
    m_width = QString::number(num);
    // A width of 0 is stored but never carried over to the height. The ratio used here is
    // m_rowAspectRatio, a different member from the m_aspectRatio that dealImageCheck fills.
    if (m_width == QLatin1String("0") || !m_keepRatio || !usableRatio(m_rowAspectRatio))
        return;
    const double height = num / m_rowAspectRatio;
    // The stored text keeps the fraction while the spin box shows whole pixels: a width of 1000 at
    // a ratio of 1.5 stores "666.667" and shows 666.
    m_height = QString::number(height, 'g', 6);
    setBlocked(ui->spinBox_2, truncatedSide(height));
}

void draw::dealImageHeight(int num)
{
    m_height = QString::number(num);
    if (m_height == QLatin1String("0") || !m_keepRatio || !usableRatio(m_rowAspectRatio))
        return;
    // The reverse of dealImageWidth, so it multiplies: a height of 333 at a ratio of 1.5 stores a
    // width of "499.5" and shows 499.
    const double width = num * m_rowAspectRatio;
    m_width = QString::number(width, 'g', 6);
    setBlocked(ui->spinBox, truncatedSide(width));
    qCDebug(lcWindow) << "------" << width;
}

void draw::dealBeautifyBright(int num)
{
    // Maps 0 to 100 onto -100 to 100, so the middle position 50 gives 0, which is no change in
    // brightness.
    m_brightness = QString::number(num * 2 - 100);
    previewBeautify();
}

void draw::dealBeautifyCompare(int num)
{
    m_contrast = QString::number(num * 2 - 100);
    previewBeautify();
}

void draw::dealBeautifyMoon(int num)
{
    pick(kMoonlight, num, m_moonlight);
    previewBeautify();
}

void draw::dealBeautifyExposure(int num)
{
    m_exposure = num == Qt::Checked ? QStringLiteral("8") : QStringLiteral("4");
    previewBeautify();
}

void draw::dealBeautifyPaint(int num)
{
    pick(kOilPaint, num, m_oilPaint);
    previewBeautify();
}

void draw::dealBeautifyHotpixel(int num)
{
    m_noise = num == Qt::Checked ? QStringLiteral("10") : QStringLiteral("0");
    previewBeautify();
}

void draw::dealBeautifyColor(int num)
{
    pick(kColourModes, num, m_colorMode);
    previewBeautify();
}

// Both sub-pages have a combo for switching the kind, and both handlers end up here. The kind is
// stored and previewed, its page is shown, and the combo that fired is put back to its first row.
void draw::showWatermarkKind(int kind, QComboBox *firedCombo)
{
    m_watermarkKind = kind;
    if (kind == kTextKind) {
        previewTextWatermark();
        ui->stackedWidget_5->setCurrentIndex(0);
    } else {
        previewImageWatermark();
        ui->stackedWidget_5->setCurrentIndex(1);
    }
    // Each sub-page's combo names its own kind whenever that page is visible.
    const QSignalBlocker blocker(firedCombo);
    // Row 0 means text in comboBox_8 and picture in comboBox_16. The signal stays blocked during
    // the reset, or the handler would run again and switch straight back to the kind just left.
    firedCombo->setCurrentIndex(0);
}

void draw::dealWaterWord(int num)
{
    showWatermarkKind(num == 0 ? kTextKind : kPictureKind, ui->comboBox_8);
}

void draw::dealWaterImage(int num)
{
    // The rows are the other way round from dealWaterWord: here row 0 is the picture and any other
    // row is text.
    showWatermarkKind(num == 0 ? kPictureKind : kTextKind, ui->comboBox_16);
}

void draw::dealWaterWordType(int num)
{
    // An index above 3 takes the last tiled style, which agrees with the branch below that treats
    // everything from 2 up as tiled.
    pick(kTextStyles, num, m_textStyle, true);
    if (num == 0 || num == 1) {
        ui->groupBox->setEnabled(true);
        ui->groupBox_2->setEnabled(true);
    } else if (num >= 2) {
        // Tiled layouts use neither a position nor offsets.
        ui->groupBox->setEnabled(false);
        ui->groupBox_2->setEnabled(false);
        ui->groupBox->setStyleSheet(kPositionDisabledStyle);
        ui->groupBox_2->setStyleSheet(kMarginDisabledStyle);
    }
    previewTextWatermark();
}

void draw::dealWaterWordColor(int num)
{
    pick(kTextColours, num, m_textColor);
    previewTextWatermark();
}

void draw::dealWaterWordFront(int)
{
    // The path is found through the name shown in the combo, not through the index. If no entry
    // matches, the earlier font path stays; if several share the name, the last one counts.
    const QString name = ui->comboBox_13->currentText();
    for (const FontEntry &font : qAsConst(m_fonts)) {
        if (font.displayName == name)
            m_fontPath = font.path;
    }
    previewTextWatermark();
}

void draw::dealWaterWordTransparent(int num)
{
    pick(kOpacities, num, m_textOpacity, true);
    previewTextWatermark();
}

void draw::dealWaterFrontSize(int num)
{
    m_fontSize = QString::number(num);
    previewTextWatermark();
}

void draw::dealWaterWordChange(QString text)
{
    m_text = text;
    previewTextWatermark();
}

void draw::previewWatermarkKind()
{
    // Position and margins are shared by both kinds, so the visible page decides which preview is
    // redrawn.
    if (ui->stackedWidget_5->currentIndex() == 1)
        previewImageWatermark();
    else
        previewTextWatermark();
}

void draw::setGravity(const QString &gravity)
{
    m_gravity = gravity;
    previewWatermarkKind();
}

// The nine position handlers ignore the flag they receive: any call selects the handler's own
// position, whatever state the button reports.
void draw::dealWaterHeaderLeft(bool) { setGravity(QStringLiteral("northwest")); }
void draw::dealWaterHeaderMid(bool) { setGravity(QStringLiteral("north")); }
void draw::dealWaterHeaderRight(bool) { setGravity(QStringLiteral("northeast")); }
void draw::dealWaterMidLeft(bool) { setGravity(QStringLiteral("west")); }
void draw::dealWaterMidMid(bool) { setGravity(QStringLiteral("center")); }
void draw::dealWaterMidRight(bool) { setGravity(QStringLiteral("east")); }
void draw::dealWaterBottomLeft(bool) { setGravity(QStringLiteral("southwest")); }
void draw::dealWaterBottomMid(bool) { setGravity(QStringLiteral("south")); }
void draw::dealWaterBottomRight(bool) { setGravity(QStringLiteral("southeast")); }

void draw::dealWaterPositionH(int num)
{
    m_marginH = QString::number(num);
    previewWatermarkKind();
}

void draw::dealWaterPositionV(int num)
{
    m_marginV = QString::number(num);
    previewWatermarkKind();
}

void draw::dealWaterImageSize(int num)
{
    pick(kPictureScales, num, m_imageScale);
    previewImageWatermark();
}

void draw::dealWaterImageTranspatrent(int num)
{
    // Unlike the text opacity, an index past the end keeps the earlier value here instead of
    // taking the last one.
    pick(kOpacities, num, m_imageOpacity);
    previewImageWatermark();
}

QString draw::choosePictureFile()
{
    QString answer;
    // A preset answer is returned as it is and no dialog opens. It may be empty, which the caller
    // treats like a cancelled dialog.
    if (DialogSeam::takePresetAnswer(answer))
        return answer;
    return QFileDialog::getOpenFileName(this, tr("打开"), QString(), kPictureFilter);
}

void draw::dealWaterImageOpen()
{
    const QString chosen = choosePictureFile();
    // Cancelling the dialog also gives an empty path, so it shows the notice too; the picture
    // chosen before stays in use.
    if (chosen.isEmpty()) {
        showErrorNotice(QStringLiteral("路径为空!"));
        return;
    }
    // The converter gets the picture by absolute path, and only a file that really is an
    // image within the pixel limits.
    const QFileInfo file(chosen);
    // The tests run from left to right and stop at the first failure, so a folder or device is
    // refused before anything tries to decode it. The decoded image serves only as proof and is
    // dropped.
    if (!file.isFile() || !file.isReadable() || loadWithinPixelLimits(file.absoluteFilePath()).isNull()) {
        showErrorNotice(QStringLiteral("导入失败!"));
        return;
    }
    // Reached only after all checks have passed, so a failed choice leaves the earlier path, the
    // text field and the preview as they were.
    m_picturePath = file.absoluteFilePath();
    ui->lineEdit_2->setText(m_picturePath);
    previewImageWatermark();
}
