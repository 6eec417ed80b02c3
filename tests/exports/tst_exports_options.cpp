// The option pages, the mode pages and the output folders of the main window, in process.
#include "draw.h"
#include "ui_draw.h"

#include "dialogseam.h"
#include "fixtures.h"
#include "modefolders.h"
#include "noticewindows.h"
#include "urlcatcher.h"
#include "userfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {
// Where each combo box keeps its value.
QString &memberOf(draw &window, const QString &combo)
{
    // The map holds addresses inside the given window, so it is built anew on each call and the
    // returned reference is good only while that window lives.
    const QMap<QString, QString *> members{
        {"comboBox_2", &window.m_targetSuffix}, {"comboBox_6", &window.m_rotateAngle},
        {"comboBox_11", &window.m_sizeMode},    {"comboBox_12", &window.m_proportion},
        {"comboBox", &window.m_moonlight},      {"comboBox_3", &window.m_oilPaint},
        {"comboBox_7", &window.m_colorMode},    {"comboBox_9", &window.m_textStyle},
        {"comboBox_10", &window.m_textColor},   {"comboBox_14", &window.m_textOpacity},
        {"comboBox_17", &window.m_imageScale},  {"comboBox_18", &window.m_imageOpacity}};
    // A name missing from the map gives a null pointer here, which is then dereferenced. Every
    // combo listed in comboStoresItsValue_data() therefore needs an entry above.
    return *members.value(combo);
}

// Marks table rows where the slot must leave the member alone. comboStoresItsValue() translates it
// into the sentinel "before" instead of comparing with this text.
const char *const kKept = "(kept)";
}

// Qt Test runs the private slots in order of declaration and pairs a slot with its rows through
// the _data suffix, so the two names must be changed together. Each test builds its own window, so
// option state does not carry over from one test to the next.
class ExportOptionsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void comboStoresItsValue_data();
    void comboStoresItsValue();
    void spinBoxesAndSwitchesStoreText_data();
    void spinBoxesAndSwitchesStoreText();

    void keepRatioLinksWidthAndHeightOfRow();
    void keepRatioOffChangesOnlyOneSide();
    void keepRatioWithoutRatioLeavesSpinBoxes();
    void checkingKeepRatioFitsWidthToImage();

    void tiledLayoutsGreyOutPositionAndMargins();
    void kindCombosSwitchSubPagesAndResetThemselves();
    void positionIsSharedByBothKinds();
    void pictureChooserTakesOnlyReadableImages();

    void emptyListShowsEachPageHint_data();
    void emptyListShowsEachPageHint();
    void pageButtonsPickOptionPageAndExpectedColumn();

    void chosenRootGetsTreeAndCancelGoesBack();
    void openButtonOpensFormatLabelFolderOnlyWhenItExists();

private:
    QString makeImage(const QString &name, int w, int h) const;
    // Owned by the fixture. init() swaps it for a fresh directory before each test function and
    // each data row, so a file made for one row is not found by the next.
    QTemporaryDir *m_files = nullptr;
};

void ExportOptionsTest::initTestCase()
{
    // Set once before any window exists. Without it Qt falls back to the name of the test
    // executable, and anything derived from the application name would follow that.
    QCoreApplication::setApplicationName(QStringLiteral("Varotesk"));
}

void ExportOptionsTest::init()
{
    // Deleting a QTemporaryDir also removes its files from disk. On the first run the pointer is
    // still null, which delete accepts.
    delete m_files;
    m_files = new QTemporaryDir;
    // A failure inside init() makes Qt Test skip the test function, so no test runs with an
    // unusable directory.
    QVERIFY(m_files->isValid());
}

QString ExportOptionsTest::makeImage(const QString &name, int w, int h) const
{
    return Fixtures::makeImage(m_files->filePath(name), w, h);
}

void ExportOptionsTest::comboStoresItsValue_data()
{
    // The streamed values in the loop below must follow this column order and these types, because
    // QFETCH looks them up by name and checks the type.
    QTest::addColumn<QString>("combo");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("stored");

    // Every item in form order, then one index past the end.
    const QList<QPair<QString, QStringList>> tables{
        {QStringLiteral("comboBox_2"),
         {".jpg", ".jpeg", ".jpe", ".bmp", ".png", ".ico", ".xbm", ".xpm", ".pdf", ".webp", kKept}},
        {QStringLiteral("comboBox_6"), {"90", "180", "0", "-90", "-180", kKept}},
        {QStringLiteral("comboBox_11"), {"proportion", "size", "size"}},
        {QStringLiteral("comboBox_12"), {"25%", "50%", "100%", "200%", "400%", kKept}},
        {QStringLiteral("comboBox"), {"0", "0.2", "0.5", "0.8", kKept}},
        {QStringLiteral("comboBox_3"), {"0", "2", "3", "5", kKept}},
        {QStringLiteral("comboBox_7"), {"original", "color", "Rec709Luma", "Rec709Luminance", kKept}},
        {QStringLiteral("comboBox_9"), {"dange", "dangeqingxie", "pingpu", "pingpuqingxie", "pingpuqingxie"}},
        {QStringLiteral("comboBox_10"),
         {"255,0,0,", "255,128,0,", "255,255,0,", "0,255,0,", "0,255,255,", "0,0,255,", "128,0,255,",
          "128,128,128,", "255,105,180,", "255,255,255,", "0,0,0,", "139,69,19,", kKept}},
        {QStringLiteral("comboBox_14"), {"1", "0.75", "0.5", "0.25", "0.25"}},
        {QStringLiteral("comboBox_17"), {"50%", "25%", "0%", "200%", "400%", kKept}},
        {QStringLiteral("comboBox_18"), {"1", "0.75", "0.5", "0.25", kKept}},
    };
    for (const auto &table : tables) {
        // The position in the list is the combo index. comboBox_11 has three entries for two
        // items, so its row "comboBox_11[2]" is the one past the end and expects the fallback
        // "size", while comboBox_2 keeps its old value at index 10.
        for (int index = 0; index < table.second.size(); ++index)
            QTest::addRow("%s[%d]", qPrintable(table.first), index) << table.first << index << table.second.at(index);
    }
}

void ExportOptionsTest::comboStoresItsValue()
{
    QFETCH(QString, combo);
    QFETCH(int, index);
    QFETCH(QString, stored);

    draw window;
    // The previews that some of these slots refresh need a picture to work on.
    window.m_currentFile = makeImage(QStringLiteral("current.png"), 30, 20);
    auto *box = window.findChild<QComboBox *>(combo);
    QVERIFY(box);
    QString &member = memberOf(window, combo);
    // The form decides which way a row goes. With the 11 entries of comboBox_2, indexes 0 to 9 are
    // selected normally, and index 10 takes the other branch only if the form has exactly 10
    // items.
    if (index < box->count()) {
        QCOMPARE(box->itemText(index).isEmpty(), false);
        // Start elsewhere, so choosing the item really changes the combo.
        box->setCurrentIndex(index == 0 ? 1 : 0);
        // Written after the first selection, because that change already ran the slot and would
        // overwrite the sentinel.
        member = QStringLiteral("before");
        box->setCurrentIndex(index);
    } else {
        // Past the end only reaches the slot directly; the combo cannot select it.
        QCOMPARE(index, box->count());
        member = QStringLiteral("before");
        // Invoking the signal by name emits it with the given index while the combo keeps its own
        // selection. The QVERIFY catches a signature that no longer matches, which would otherwise
        // look like a slot that kept the value.
        QVERIFY(QMetaObject::invokeMethod(box, "currentIndexChanged", Q_ARG(int, index)));
    }
    QCOMPARE(member, stored == QLatin1String(kKept) ? QStringLiteral("before") : stored);
}

void ExportOptionsTest::spinBoxesAndSwitchesStoreText_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("stored");

    // The brightness and contrast rows fit 2 * value - 100: 0 gives -100, 50 gives 0, 51 gives 2
    // and 100 gives 100.
    QTest::newRow("brightness 0") << "spinBox_3" << 0 << "-100";
    QTest::newRow("brightness 50") << "spinBox_3" << 50 << "0";
    QTest::newRow("brightness 100") << "spinBox_3" << 100 << "100";
    QTest::newRow("contrast 0") << "spinBox_4" << 0 << "-100";
    QTest::newRow("contrast 51") << "spinBox_4" << 51 << "2";
    QTest::newRow("contrast 100") << "spinBox_4" << 100 << "100";
    QTest::newRow("font size") << "spinBox_9" << 37 << "37";
    QTest::newRow("text margin h") << "spinBox_5" << -120 << "-120";
    QTest::newRow("text margin v") << "spinBox_6" << 45 << "45";
    QTest::newRow("picture margin h") << "spinBox_7" << 300 << "300";
    QTest::newRow("picture margin v") << "spinBox_8" << 7 << "7";
    // For the check boxes the value column is a boolean. Switching exposure off stores "4", not
    // "0", so an empty or zero text is not its neutral setting.
    QTest::newRow("exposure on") << "checkBox_2" << 1 << "8";
    QTest::newRow("exposure off") << "checkBox_2" << 0 << "4";
    QTest::newRow("noise on") << "checkBox_3" << 1 << "10";
    QTest::newRow("noise off") << "checkBox_3" << 0 << "0";
}

void ExportOptionsTest::spinBoxesAndSwitchesStoreText()
{
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(QString, stored);

    draw window;
    // The text and picture pages write the same two margin members: spinBox_5 and spinBox_7 share
    // m_marginH, spinBox_6 and spinBox_8 share m_marginV. The last box changed decides the value.
    const QMap<QString, QString *> members{
        {"spinBox_3", &window.m_brightness}, {"spinBox_4", &window.m_contrast}, {"spinBox_9", &window.m_fontSize},
        {"spinBox_5", &window.m_marginH},    {"spinBox_6", &window.m_marginV},  {"spinBox_7", &window.m_marginH},
        {"spinBox_8", &window.m_marginV},    {"checkBox_2", &window.m_exposure}, {"checkBox_3", &window.m_noise}};
    QString *member = members.value(control);
    QVERIFY(member);
    // The lookup is by type as well as name, so it returns null for a spin box and that alone
    // selects the branch.
    if (auto *check = window.findChild<QCheckBox *>(control)) {
        // Toggle twice when needed so the wanted state arrives as a change.
        check->setChecked(!value);
        *member = QStringLiteral("before");
        check->setChecked(value);
    } else {
        auto *spin = window.findChild<QSpinBox *>(control);
        QVERIFY(spin);
        // valueChanged is emitted only on a real change, so the box first goes to an end of its
        // range that differs from the wanted value: the maximum if that value is the minimum,
        // otherwise the minimum.
        spin->setValue(value == spin->minimum() ? spin->maximum() : spin->minimum());
        *member = QStringLiteral("before");
        // QSpinBox clamps to its range. A row such as -120 therefore also depends on the form
        // allowing that value, since a clamped number would be stored instead.
        spin->setValue(value);
    }
    QCOMPARE(*member, stored);
}

void ExportOptionsTest::keepRatioLinksWidthAndHeightOfRow()
{
    draw window;
    // Adding the file is what supplies the ratio and the starting size: 400 / 200 gives the 2.0
    // checked next.
    QVERIFY(window.addImageFile(makeImage(QStringLiteral("wide.png"), 400, 200), true));
    QCOMPARE(window.m_rowAspectRatio, 2.0);
    QVERIFY(window.ui->checkBox->isChecked());

    // The spy is created before the edit, so it counts only what the edit causes. If the linked
    // box ran its own slot, it would recompute the width in turn and rounding could alter the
    // number just typed.
    QSignalSpy heightChanged(window.ui->spinBox_2, SIGNAL(valueChanged(int)));
    window.ui->spinBox->setValue(300);
    QCOMPARE(window.ui->spinBox_2->value(), 150);
    QCOMPARE(window.m_width, QStringLiteral("300"));
    QCOMPARE(window.m_height, QStringLiteral("150"));
    QCOMPARE(heightChanged.count(), 0); // the linked side does not run its own slot

    QSignalSpy widthChanged(window.ui->spinBox, SIGNAL(valueChanged(int)));
    // The link works the other way by multiplication: 75 * 2.0 = 150. The width spy was made after
    // the earlier edit to 300, so that change is not in its count.
    window.ui->spinBox_2->setValue(75);
    QCOMPARE(window.ui->spinBox->value(), 150);
    QCOMPARE(window.m_width, QStringLiteral("150"));
    QCOMPARE(widthChanged.count(), 0);

    // A ratio that gives a fraction keeps it in the text and truncates the spin box.
    window.ui->spinBox->setValue(301);
    QCOMPARE(window.m_height, QStringLiteral("150.5"));
    QCOMPARE(window.ui->spinBox_2->value(), 150);
}

void ExportOptionsTest::keepRatioOffChangesOnlyOneSide()
{
    draw window;
    QVERIFY(window.addImageFile(makeImage(QStringLiteral("wide.png"), 400, 200), true));
    window.ui->checkBox->setChecked(false);
    QVERIFY(!window.m_keepRatio);
    window.ui->spinBox->setValue(300);
    QCOMPARE(window.m_width, QStringLiteral("300"));
    // 200 is still the height taken from the image. With the link on, a width of 300 would have
    // made it 150.
    QCOMPARE(window.m_height, QStringLiteral("200"));
    QCOMPARE(window.ui->spinBox_2->value(), 200);
}

void ExportOptionsTest::keepRatioWithoutRatioLeavesSpinBoxes()
{
    // Nothing listed: no ratio exists yet, and building the window already checked the box.
    draw window;
    // Zero stands for "no ratio yet" and must not be used in the arithmetic: 300 divided by it has
    // no usable height, and 40 multiplied by it would wipe out the width.
    QCOMPARE(window.m_rowAspectRatio, 0.0);
    QVERIFY(window.m_keepRatio);
    QCOMPARE(window.ui->spinBox->value(), 1);
    QCOMPARE(window.ui->spinBox_2->value(), 1);

    window.ui->spinBox->setValue(300);
    QCOMPARE(window.m_width, QStringLiteral("300"));
    QCOMPARE(window.ui->spinBox_2->value(), 1);
    QCOMPARE(window.m_height, QStringLiteral("1"));
    window.ui->spinBox_2->setValue(40);
    QCOMPARE(window.ui->spinBox->value(), 300);

    // Checking the box again runs the fitting step without an image, and both numbers must come
    // through it unchanged.
    window.ui->checkBox->setChecked(false);
    window.ui->checkBox->setChecked(true);
    QCOMPARE(window.ui->spinBox->value(), 300);
    QCOMPARE(window.ui->spinBox_2->value(), 40);
}

void ExportOptionsTest::checkingKeepRatioFitsWidthToImage()
{
    draw window;
    QVERIFY(window.addImageFile(makeImage(QStringLiteral("tall.png"), 300, 600), true));
    window.ui->checkBox->setChecked(false);
    // Both sides are set while the link is off, so they can disagree with the image before the box
    // is checked.
    window.ui->spinBox->setValue(100);
    window.ui->spinBox_2->setValue(500);
    window.ui->checkBox->setChecked(true);
    // The fitting step uses m_aspectRatio, a separate field from the m_rowAspectRatio behind the
    // linked edits. Here it is 300 / 600 = 0.5, and as the height is the larger side, the width
    // becomes 500 * 0.5 = 250.
    QCOMPARE(window.m_aspectRatio, 0.5);
    QCOMPARE(window.ui->spinBox->value(), 250);
    QCOMPARE(window.ui->spinBox_2->value(), 500);

    // Width above height: the height follows instead.
    window.ui->checkBox->setChecked(false);
    window.ui->spinBox->setValue(400);
    window.ui->spinBox_2->setValue(100);
    // Now 400 is the larger side and is kept, so the height becomes 400 / 0.5 = 800.
    window.ui->checkBox->setChecked(true);
    QCOMPARE(window.ui->spinBox->value(), 400);
    QCOMPARE(window.ui->spinBox_2->value(), 800);
}

void ExportOptionsTest::tiledLayoutsGreyOutPositionAndMargins()
{
    draw window;
    // Indexes 2 and 3 store the two "pingpu" styles. Subtracting 2 later in the loop returns to 0
    // or 1, so both ways out of a tiled layout are covered.
    for (int index : {2, 3}) {
        window.ui->comboBox_9->setCurrentIndex(index);
        QVERIFY(!window.ui->groupBox->isEnabled());
        QVERIFY(!window.ui->groupBox_2->isEnabled());
        // The style text is matched literally, down to the run of spaces, so reformatting the
        // style sheet in the window fails this check even if it looks the same on screen.
        QVERIFY(window.ui->groupBox->styleSheet().contains(QLatin1String("QLabel:disabled {   color: #FF0000;")));
        QVERIFY(window.ui->groupBox_2->styleSheet().contains(QLatin1String("color: rgb(136, 139, 155);")));
        window.ui->comboBox_9->setCurrentIndex(index - 2);
        QVERIFY(window.ui->groupBox->isEnabled());
        QVERIFY(window.ui->groupBox_2->isEnabled());
    }
    // The picture sub-page keeps its groups whatever the text layout.
    window.ui->comboBox_9->setCurrentIndex(2);
    QVERIFY(window.ui->groupBox_3->isEnabled());
    QVERIFY(window.ui->groupBox_4->isEnabled());
}

void ExportOptionsTest::kindCombosSwitchSubPagesAndResetThemselves()
{
    draw window;
    QCOMPARE(window.ui->stackedWidget_5->currentIndex(), 0);
    window.ui->comboBox_8->setCurrentIndex(1); // "图片水印" on the text sub-page
    QCOMPARE(window.ui->stackedWidget_5->currentIndex(), 1);
    QCOMPARE(window.m_watermarkKind, 1);
    // Each combo returns to naming its own page. If it stayed on the other kind, picking that kind
    // on the next visit would be no change and the page would not switch.
    QCOMPARE(window.ui->comboBox_8->currentText(), QStringLiteral("文字水印"));
    QCOMPARE(window.ui->comboBox_16->currentText(), QStringLiteral("图片水印"));
    // Signals left blocked after the reset would make later choices do nothing, without any
    // visible error.
    QVERIFY(!window.ui->comboBox_8->signalsBlocked());

    window.ui->comboBox_16->setCurrentIndex(1); // "文字水印" on the picture sub-page
    QCOMPARE(window.ui->stackedWidget_5->currentIndex(), 0);
    QCOMPARE(window.m_watermarkKind, 0);
    QCOMPARE(window.ui->comboBox_16->currentIndex(), 0);
    QCOMPARE(window.ui->comboBox_8->currentText(), QStringLiteral("文字水印"));
    QVERIFY(!window.ui->comboBox_16->signalsBlocked());
}

void ExportOptionsTest::positionIsSharedByBothKinds()
{
    draw window;
    QCOMPARE(window.m_gravity, QStringLiteral("northwest"));
    window.ui->comboBox_8->setCurrentIndex(1);
    // The two sub-pages have separate radio buttons but write one m_gravity. Whichever was checked
    // last wins, and switching pages does not bring the other page's choice back into it.
    window.ui->radioButton_12->setChecked(true); // centre of the picture sub-page
    QCOMPARE(window.m_gravity, QStringLiteral("center"));
    QVERIFY(window.ui->radioButton->isChecked()); // the text sub-page shows its own last choice

    window.ui->comboBox_16->setCurrentIndex(1);
    window.ui->radioButton_9->setChecked(true);
    QCOMPARE(window.m_gravity, QStringLiteral("southeast"));
    QVERIFY(window.ui->radioButton_12->isChecked());

    // The eight positions still to be covered; southeast was taken just above. radioButton_9 is
    // checked on entry, and no entry repeats the one before it, so each setChecked() is a real
    // change.
    const QList<QPair<QRadioButton *, QString>> textRadios{
        {window.ui->radioButton_2, "north"}, {window.ui->radioButton_3, "northeast"},
        {window.ui->radioButton_4, "west"},  {window.ui->radioButton_5, "center"},
        {window.ui->radioButton_6, "east"},  {window.ui->radioButton_7, "southwest"},
        {window.ui->radioButton_8, "south"}, {window.ui->radioButton, "northwest"}};
    for (const auto &radio : textRadios) {
        radio.first->setChecked(true);
        QCOMPARE(window.m_gravity, radio.second);
    }
}

void ExportOptionsTest::pictureChooserTakesOnlyReadableImages()
{
    draw window;
    QVERIFY(window.ui->lineEdit_2->isReadOnly());
    const QString notice = QStringLiteral("before");

    // The preset answer stands in for the file dialog and has to be set before the click. An empty
    // string plays the part of a cancelled dialog, which has its own message, distinct from a
    // failed import.
    DialogSeam::presetAnswer(QString());
    window.ui->pushButton_12->click();
    QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("路径为空!"));
    QVERIFY(window.m_errorImage->isVisible());
    QCOMPARE(window.ui->lineEdit_2->text(), QString());

    const QString bogus = Fixtures::makeBogusImage(m_files->filePath(QStringLiteral("bogus.png")));
    const QString missing = m_files->filePath(QStringLiteral("missing.png"));
    // Three ways to be unusable: a file that is not an image, a path with nothing there, and a
    // directory.
    for (const QString &refused : {bogus, missing, m_files->path()}) {
        // The label is reset on each round, otherwise the message from the previous refusal would
        // satisfy the check.
        window.m_errorImage->ui.label_3->setText(notice);
        DialogSeam::presetAnswer(refused);
        window.ui->pushButton_12->click();
        QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("导入失败!"));
        QCOMPARE(window.ui->lineEdit_2->text(), QString());
        QCOMPARE(window.m_picturePath, QString());
    }

    // A relative answer is kept as the absolute path the converter gets.
    const QString picture = Fixtures::makeImage(m_files->filePath(QStringLiteral("logo.png")), 20, 20);
    // The working directory belongs to the whole process. It is put back before the comparisons,
    // because a failing QCOMPARE returns at once and would leave later tests in the temporary
    // directory.
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_files->path());
    DialogSeam::presetAnswer(QStringLiteral("logo.png"));
    window.m_errorImage->ui.label_3->setText(notice);
    window.ui->pushButton_12->click();
    QDir::setCurrent(before);
    // The notice still holding the sentinel shows that accepting a picture wrote no error text.
    QCOMPARE(window.m_errorImage->ui.label_3->text(), notice);
    QCOMPARE(window.ui->lineEdit_2->text(), QFileInfo(picture).absoluteFilePath());
    QCOMPARE(window.m_picturePath, QFileInfo(picture).absoluteFilePath());

    // A later refusal keeps the chosen picture.
    DialogSeam::presetAnswer(QString());
    window.ui->pushButton_12->click();
    QCOMPARE(window.m_picturePath, QFileInfo(picture).absoluteFilePath());
}

void ExportOptionsTest::emptyListShowsEachPageHint_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("verb");
    // The mode number is what the click must leave in m_pageIndex, and the verb is the one part of
    // the hint that differs between pages.
    QTest::newRow("format") << "pushButton" << 1 << "转换";
    QTest::newRow("compress") << "pushButton_2" << 2 << "压缩";
    QTest::newRow("size") << "pushButton_3" << 3 << "尺寸";
    QTest::newRow("beautify") << "pushButton_4" << 4 << "美化";
    QTest::newRow("watermark") << "pushButton_5" << 5 << "水印";
}

void ExportOptionsTest::emptyListShowsEachPageHint()
{
    QFETCH(QString, button);
    QFETCH(int, mode);
    QFETCH(QString, verb);

    draw window;
    // Moved off page 0 first, so finding it at 0 afterwards proves that the click changed it.
    window.ui->stackedWidget_6->setCurrentIndex(1);
    window.findChild<QPushButton *>(button)->click();
    QCOMPARE(window.m_pageIndex, mode);
    QCOMPARE(window.ui->stackedWidget_6->currentIndex(), 0);
    // With an empty list this stack shows page 1, the hint. Once an image is listed the same
    // buttons leave it at 0, as pageButtonsPickOptionPageAndExpectedColumn() checks.
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 1);
    QCOMPARE(window.ui->stackedWidget->currentIndex(), 0); // option page untouched
    QCOMPARE(window.ui->label_56->text(),
             QStringLiteral("支持") + verb + QStringLiteral("的格式:jpg、jpeg、jpe、bmp、png、ico、xbm、webp"));
}

void ExportOptionsTest::pageButtonsPickOptionPageAndExpectedColumn()
{
    draw window;
    QVERIFY(window.addImageFile(makeImage(QStringLiteral("one.png"), 60, 40), true));
    // The button for option page 0 comes last because the window starts there; visited first, it
    // would pass even if the click did nothing.
    const QList<QPair<QPushButton *, int>> pages{{window.ui->pushButton_2, 1}, {window.ui->pushButton_3, 2},
                                                 {window.ui->pushButton_4, 3}, {window.ui->pushButton_5, 4},
                                                 {window.ui->pushButton, 0}};
    for (const auto &page : pages) {
        page.first->click();
        QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 0);
        QCOMPARE(window.ui->stackedWidget->currentIndex(), page.second);
        QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 0);
        // Column 3 is visible on option page 1 alone, so it has to be hidden again when leaving
        // that page.
        QCOMPARE(window.ui->tableWidget->isColumnHidden(3), page.second != 1);
        QVERIFY(window.ui->tableWidget->isColumnHidden(5));
    }
    // The grid view stays on when the page changes.
    window.m_thumbView = true;
    window.ui->pushButton_2->click();
    QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 1);
}

void ExportOptionsTest::chosenRootGetsTreeAndCancelGoesBack()
{
    draw window;
    QList<QLabel *> labels{window.ui->label_8,  window.ui->label_43, window.ui->label_48, window.ui->label_45,
                           window.ui->label_50, window.ui->label_52, window.ui->label_54};
    const QList<QPushButton *> changeButtons{window.ui->pushButton_11, window.ui->pushButton_19,
                                             window.ui->pushButton_24, window.ui->pushButton_22,
                                             window.ui->pushButton_25, window.ui->pushButton_27,
                                             window.ui->pushButton_29};
    // The space and the percent sign would come out changed if the path were URL-encoded or used
    // as a format string on its way to the labels.
    const QString root = m_files->filePath(QStringLiteral("out 100%"));
    QVERIFY(QDir().mkpath(root));

    DialogSeam::presetAnswer(root);
    // One button from the middle is enough to set the shared root, and the loop then expects all
    // seven labels to follow it.
    changeButtons.at(3)->click();
    QVERIFY(window.m_useCustomRoot);
    QCOMPARE(window.m_customRoot, root);
    for (QLabel *label : labels) {
        QCOMPARE(label->text(), root);
        QCOMPARE(label->toolTip(), root);
    }
    // The folder names are appended to the root as they stand, with no separator added here.
    for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size(),
                                  ModeFolders::beautify(), ModeFolders::watermark()})
        QVERIFY2(QDir(root + folder).exists(), qPrintable(folder));

    DialogSeam::presetAnswer(QString());
    changeButtons.at(6)->click();
    // Cancelling does not restore the root chosen before. The custom flag stays on while the root
    // itself becomes the downloads folder.
    QVERIFY(window.m_useCustomRoot);
    QCOMPARE(window.m_customRoot, Platform::downloadsFolder());
    for (QLabel *label : labels)
        QCOMPARE(label->text(), Platform::downloadsFolder());

    // A root that vanished is not made again; nothing under it is attempted.
    const QString gone = m_files->filePath(QStringLiteral("gone"));
    DialogSeam::presetAnswer(gone);
    changeButtons.at(0)->click();
    // QDir::mkpath() creates missing parents too, so making the mode folders without first
    // checking the root would bring it back.
    QVERIFY(!QFileInfo::exists(gone));
}

void ExportOptionsTest::openButtonOpensFormatLabelFolderOnlyWhenItExists()
{
    // Must exist before the first click, so that the file URLs are recorded in its list instead of
    // reaching the desktop.
    UrlCatcher opened({QStringLiteral("file")});
    draw window;
    const QString root = m_files->filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(root));
    DialogSeam::presetAnswer(root);
    window.ui->pushButton_11->click();

    const QList<QPushButton *> openButtons{window.ui->pushButton_10, window.ui->pushButton_18, window.ui->pushButton_23,
                                           window.ui->pushButton_21, window.ui->pushButton_26, window.ui->pushButton_30,
                                           window.ui->pushButton_28};
    for (QPushButton *button : openButtons)
        button->click();
    QCOMPARE(opened.urls.size(), openButtons.size());
    // The buttons open the root shown in the labels, not the mode's folder beneath it, so all
    // seven URLs are equal.
    for (const QUrl &url : qAsConst(opened.urls))
        QCOMPARE(url, QUrl::fromLocalFile(root));

    QVERIFY(QDir(root).removeRecursively());
    // With the folder gone the click must add nothing, so the count stays at seven.
    window.ui->pushButton_28->click();
    QCOMPARE(opened.urls.size(), openButtons.size());
}

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ExportOptionsTest)
#include "tst_exports_options.moc"
