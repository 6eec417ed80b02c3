// The main window's form: the names, item orders, ranges and start pages that the
// window's code relies on (it turns combo positions into option values).
#include "formshots.h"
#include "resourceloading.h"
#include "ui_draw.h"

#include <QGridLayout>
#include <QLayout>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTest>
#include <memory>

// Checks the form as the generated Ui class builds it on a plain QMainWindow, so none of the
// window's own code runs here. Qt Test calls initTestCase first and then the private slots in the
// order they are declared; a slot ending in _data fills the table whose rows its namesake fetches.
// The slots share one window, so a change made by one is seen by those after it. navigationButtons
// clicks back to the first tool for that reason, and screenshots, which rewrites style sheets and
// adds spacers for good, stands last.
class DrawFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> window;
    // Plain pointers into the widget tree of window, which owns the widgets: valid only after
    // setupUi and while window lives.
    Ui::drawClass ui;

    // Finds a widget by object name and type at run time, so that data rows can name widgets as
    // strings. The result is null when the name is missing or belongs to a widget of another type,
    // so callers check it before use.
    template<typename T>
    T *child(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

private slots:
    void initTestCase();
    void windowIsFixedAndTitled();
    void comboItemsInOrder_data();
    void comboItemsInOrder();
    void spinRangesAndStarts_data();
    void spinRangesAndStarts();
    void compressionSlider();
    void tableHeaders();
    void stackedWidgetsStartOnFirstPage_data();
    void stackedWidgetsStartOnFirstPage();
    void navigationButtons();
    void positionGrids_data();
    void positionGrids();
    void optionPagesTakeATopSpacer();
    void outputFolderRows();
    void captionTexts_data();
    void captionTexts();
    void watermarkPlaceholdersAreGrey();
    void everyPictureOfTheFormLoads();
    void fittedFontSizes_data();
    void fittedFontSizes();
    void screenshots();
};

// The resources come first: setupUi creates the form's icons and pixmaps, and one read from a
// resource path that is not there yet would stay empty.
void DrawFormTest::initTestCase()
{
    loadDrawResources();
    window = std::make_unique<QMainWindow>();
    ui.setupUi(window.get());
}

// Equal minimum and maximum sizes are what fix the window at 1200 by 850; neither limit alone
// would do it.
void DrawFormTest::windowIsFixedAndTitled()
{
    QCOMPARE(window->objectName(), QStringLiteral("drawClass"));
    QCOMPARE(window->minimumSize(), QSize(1200, 850));
    QCOMPARE(window->maximumSize(), QSize(1200, 850));
    QCOMPARE(window->windowTitle(), QStringLiteral("ZorvaneAI图片格式转换"));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->centralWidget(), ui.centralWidget);
    QCOMPARE(ui.widget_24->size(), QSize(1200, 845));
}

// Each row holds a combo's object name and its whole item list. Positions do not follow the
// values: in the rotation row 0° is at position 2, while the start position 0 means 90°.
void DrawFormTest::comboItemsInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");

    // Used by the rows for the text and the picture watermark, so both opacity combos must offer
    // the same steps in the same order.
    const QStringList opacity = {"100%", "75%", "50%", "25%"};
    const QStringList strength = {"0%", "30%", "50%", "100%"};
    QTest::newRow("target format") << "comboBox_2"
        << QStringList{"jpg", "jpeg", "jpe", "bmp", "png", "ico", "xbm", "xpm", "pdf", "webp"};
    QTest::newRow("preview choice") << "comboBox_5" << QStringList{"效果图", "原图"};
    QTest::newRow("rotation") << "comboBox_6" << QStringList{"90°", "180°", "0°", "-90°", "-180°"};
    QTest::newRow("size kind") << "comboBox_11" << QStringList{"按比例缩放", "按尺寸缩放"};
    QTest::newRow("proportion") << "comboBox_12" << QStringList{"25%", "50%", "100%", "200%", "400%"};
    QTest::newRow("moonlight") << "comboBox" << strength;
    QTest::newRow("oil paint") << "comboBox_3" << strength;
    QTest::newRow("colour") << "comboBox_7" << QStringList{"原图", "真彩", "灰度1", "灰度2"};
    QTest::newRow("text kind") << "comboBox_8" << QStringList{"文字水印", "图片水印"};
    QTest::newRow("text style") << "comboBox_9" << QStringList{"单个", "倾斜单个", "平铺", "倾斜平铺"};
    QTest::newRow("text colour") << "comboBox_10"
        << QStringList{"红色", "橙色", "黄色", "绿色", "青色", "蓝色", "紫色", "灰色", "粉色", "白色", "黑色", "棕色"};
    // The form must leave this combo without items, which also makes comboItemsInOrder expect -1
    // as its current index.
    QTest::newRow("font, filled later") << "comboBox_13" << QStringList{};
    QTest::newRow("text opacity") << "comboBox_14" << opacity;
    // The same two kinds as in comboBox_8 but the other way round: position 0 is the picture here
    // and the text there, so an index must not be copied from one combo to the other.
    QTest::newRow("picture kind, reversed") << "comboBox_16" << QStringList{"图片水印", "文字水印"};
    QTest::newRow("picture scale") << "comboBox_17" << QStringList{"-100%", "-200%", "100%", "+100%", "+200%"};
    QTest::newRow("picture opacity") << "comboBox_18" << opacity;
}

// Collects the items by position and compares whole lists, so a missing, extra or swapped item
// fails.
void DrawFormTest::comboItemsInOrder()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    auto *combo = child<QComboBox>(name);
    QVERIFY2(combo, qPrintable(name));
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual << combo->itemText(i);
    QCOMPARE(actual, items);
    // A combo with items must start on its first one; an empty QComboBox reports -1.
    QCOMPARE(combo->currentIndex(), items.isEmpty() ? -1 : 0);
}

// Each row gives the limits and the start value. The text margins reach from -1000 to 1000, but
// the picture margins begin at 0, so the two pairs cannot share one row of numbers.
void DrawFormTest::spinRangesAndStarts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // Width and height start at their lower limit of 1, so a size of zero cannot be entered.
    QTest::newRow("width") << "spinBox" << 1 << 5000 << 1;
    QTest::newRow("height") << "spinBox_2" << 1 << 5000 << 1;
    QTest::newRow("brightness") << "spinBox_3" << 0 << 100 << 50;
    QTest::newRow("contrast") << "spinBox_4" << 0 << 100 << 50;
    QTest::newRow("text margin h") << "spinBox_5" << -1000 << 1000 << 0;
    QTest::newRow("text margin v") << "spinBox_6" << -1000 << 1000 << 0;
    QTest::newRow("picture margin h") << "spinBox_7" << 0 << 1000 << 0;
    QTest::newRow("picture margin v") << "spinBox_8" << 0 << 1000 << 0;
    QTest::newRow("font size") << "spinBox_9" << 1 << 1000 << 20;
}

// QSpinBox clamps its value into its range, so a wrong limit can show in the value too: with a
// maximum of 40, a start of 50 would read 40.
void DrawFormTest::spinRangesAndStarts()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto *spin = child<QSpinBox>(name);
    QVERIFY2(spin, qPrintable(name));
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->value(), value);
}

void DrawFormTest::compressionSlider()
{
    QCOMPARE(ui.horizontalSlider->orientation(), Qt::Horizontal);
    QCOMPARE(ui.horizontalSlider->minimum(), 0);
    QCOMPARE(ui.horizontalSlider->maximum(), 100);
    // With a page step of 0, Page Up and Page Down leave the value where it is.
    QCOMPARE(ui.horizontalSlider->pageStep(), 0);
    QCOMPARE(ui.horizontalSlider->value(), 0);
    // Nothing connects the label to the slider in this test, so the form itself must give both the
    // same start.
    QCOMPARE(ui.label_35->text(), QStringLiteral("0"));
}

// Comparing whole lists checks the column counts as well: six in tableWidget and five in
// tableWidget_2, which has no path column.
void DrawFormTest::tableHeaders()
{
    // Needs a header item in every column, because horizontalHeaderItem returns null for a column
    // without one.
    auto headers = [](QTableWidget *table) {
        QStringList texts;
        for (int i = 0; i < table->columnCount(); ++i)
            texts << table->horizontalHeaderItem(i)->text();
        return texts;
    };
    // The first header keeps its padding: eight blanks before, eleven after.
    QCOMPARE(headers(ui.tableWidget),
             (QStringList{"        文件名           ", "尺寸(px)", "大小", "预计大小", "操作", "路径"}));
    QCOMPARE(headers(ui.tableWidget_2), (QStringList{"文件名", "尺寸(px)", "大小", "预计大小", "操作"}));
    QCOMPARE(ui.tableWidget->rowCount(), 0);
}

// Pages are listed in stack order, so a page's place is its index. screenshots relies on these
// places: index 2 is page3 and index 4 is page5, the two for which it also steps through an inner
// stack.
void DrawFormTest::stackedWidgetsStartOnFirstPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pages");

    QTest::newRow("tools and AI pages") << "stackedWidget_6" << QStringList{"page_12", "page_13", "page_14"};
    QTest::newRow("work area, empty list") << "stackedWidget_3" << QStringList{"page_5", "page_6"};
    QTest::newRow("table, tiles, unused") << "stackedWidget_2" << QStringList{"page", "page_2", "page_7"};
    QTest::newRow("option pages") << "stackedWidget" << QStringList{"page1", "page2", "page3", "page4", "page5"};
    QTest::newRow("size kinds") << "stackedWidget_4" << QStringList{"page_3", "page_4"};
    QTest::newRow("watermark kinds") << "stackedWidget_5" << QStringList{"page_8", "page_9"};
}

// Qt Designer stores the page that was in front when the form was saved, so a form saved with
// another page showing fails on the start index here.
void DrawFormTest::stackedWidgetsStartOnFirstPage()
{
    QFETCH(QString, name);
    QFETCH(QStringList, pages);
    auto *stack = child<QStackedWidget>(name);
    QVERIFY2(stack, qPrintable(name));
    QStringList actual;
    for (int i = 0; i < stack->count(); ++i)
        actual << stack->widget(i)->objectName();
    QCOMPARE(actual, pages);
    QCOMPARE(stack->currentIndex(), 0);
}

// The captions are compared with their leading blanks: the first five start with two, the last two
// with none. The loop must run before any click, since it expects the start state.
void DrawFormTest::navigationButtons()
{
    const QList<QPair<QPushButton *, QString>> buttons = {
        {ui.pushButton, "  格式转换"}, {ui.pushButton_2, "  压缩图片"}, {ui.pushButton_3, "  更改尺寸"},
        {ui.pushButton_4, "  美化图片"}, {ui.pushButton_5, "  添加水印"}, {ui.pushButton_38, "文字生成图片"},
        {ui.pushButton_39, "图片配文"}};
    for (const auto &entry : buttons) {
        QPushButton *button = entry.first;
        QCOMPARE(button->text(), entry.second);
        QVERIFY(button->isCheckable());
        QVERIFY(button->autoExclusive());
        // True for the first tool only, so one comparison checks both that it is on and that the
        // others are off.
        QCOMPARE(button->isChecked(), button == ui.pushButton);
        QVERIFY(!button->icon().isNull());
    }
    // Auto-exclusive: checking another tool unchecks the first.
    ui.pushButton_3->click();
    QVERIFY(ui.pushButton_3->isChecked());
    QVERIFY(!ui.pushButton->isChecked());
    // Clicking a checked auto-exclusive button does not uncheck it, so the start state is brought
    // back by clicking the first tool instead.
    ui.pushButton->click();
    QVERIFY(ui.pushButton->isChecked());
}

// The nine cells are listed row by row. The numbers on the picture page do not follow the places:
// radioButton_14 is the top middle and radioButton_11 the top right, so a place cannot be worked
// out from a name.
void DrawFormTest::positionGrids_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("checked");

    QTest::newRow("text page") << "groupBox"
        << QStringList{"radioButton", "radioButton_2", "radioButton_3", "radioButton_4", "radioButton_5",
                       "radioButton_6", "radioButton_7", "radioButton_8", "radioButton_9"}
        << "radioButton";
    QTest::newRow("picture page") << "groupBox_3"
        << QStringList{"radioButton_10", "radioButton_14", "radioButton_11", "radioButton_13", "radioButton_12",
                       "radioButton_15", "radioButton_16", "radioButton_17", "radioButton_18"}
        << "radioButton_10";
}

// Goes from place to name, so two buttons that changed cells fail although both names still exist.
void DrawFormTest::positionGrids()
{
    QFETCH(QString, group);
    QFETCH(QStringList, cells);
    QFETCH(QString, checked);
    auto *box = child<QGroupBox>(group);
    QVERIFY(box);
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    QVERIFY(grid);
    for (int i = 0; i < cells.size(); ++i) {
        // Turns the list position into row and column: position 5 gives row 1, column 2. An empty
        // cell gives a null item, and a spacer or nested layout an item without a widget, so both
        // are checked before the cast.
        QLayoutItem *item = grid->itemAtPosition(i / 3, i % 3);
        QVERIFY2(item && item->widget(), qPrintable(cells.at(i)));
        auto *radio = qobject_cast<QRadioButton *>(item->widget());
        QVERIFY(radio);
        QCOMPARE(radio->objectName(), cells.at(i));
        // Exactly the named button must be on and the other eight off.
        QCOMPARE(radio->isChecked(), radio->objectName() == checked);
        QVERIFY(radio->text().isEmpty());
    }
}

void DrawFormTest::optionPagesTakeATopSpacer()
{
    // The window appends a spacer to each of these layouts so the rows stay at the top:
    // the rows must be stacked vertically there.
    for (const char *name : {"widget_8", "widget_18", "widget_37", "page_4", "widget_34", "page_8", "page_9"}) {
        auto *widget = child<QWidget>(name);
        QVERIFY2(widget, name);
        // Asks for QVBoxLayout itself, since another kind of layout could take the spacer without
        // placing it below the rows. A widget with no layout fails here as well, because
        // qobject_cast passes null on.
        QVERIFY2(qobject_cast<QVBoxLayout *>(widget->layout()), name);
    }
    // The AI pages are added to these layouts later.
    for (QWidget *page : {ui.page_13, ui.page_14}) {
        QVERIFY(page->layout());
        QCOMPARE(page->layout()->count(), 0);
        // QMargins() is zero on all four sides, so a page added later can fill the area up to its
        // edges.
        QCOMPARE(page->layout()->contentsMargins(), QMargins());
    }
}

void DrawFormTest::outputFolderRows()
{
    // TextLabel is what Qt Designer writes into a new label: these six hold no folder in the form,
    // while label_52 is really empty.
    const QList<QLabel *> folderLabels = {ui.label_8, ui.label_43, ui.label_48, ui.label_45,
                                          ui.label_50, ui.label_54};
    for (QLabel *label : folderLabels)
        QCOMPARE(label->text(), QStringLiteral("TextLabel"));
    QCOMPARE(ui.label_52->text(), QString());
    QCOMPARE(ui.label_8->minimumWidth(), 180);

    // Equal limits hold each button at 30 by 30 whatever the layout around it does.
    const QList<QPushButton *> folderButtons = {
        ui.pushButton_10, ui.pushButton_11, ui.pushButton_18, ui.pushButton_19, ui.pushButton_21,
        ui.pushButton_22, ui.pushButton_23, ui.pushButton_24, ui.pushButton_25, ui.pushButton_26,
        ui.pushButton_27, ui.pushButton_28, ui.pushButton_29, ui.pushButton_30, ui.pushButton_12};
    for (QPushButton *button : folderButtons) {
        QCOMPARE(button->minimumSize(), QSize(30, 30));
        QCOMPARE(button->maximumSize(), QSize(30, 30));
        QVERIFY(button->text().isEmpty());
    }
}

// The rows mix labels, check boxes, push buttons and group boxes; captionTexts reads them all
// through properties. Leading blanks are part of the expected text.
void DrawFormTest::captionTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // The picture page's caption ends with an ASCII colon, its twin with a full-width one.
    QTest::newRow("picture kind") << "label_27" << "水印类型:";
    QTest::newRow("text kind") << "label_16" << "水印类型：";
    QTest::newRow("title") << "label_37" << "ZorvaneAI图片格式转换";
    QTest::newRow("list header") << "label_3" << "源图片文件";
    QTest::newRow("user name") << "label_32" << "";
    // Empty in the form; screenshots gives the line a text of its own.
    QTest::newRow("hint line") << "label_56" << "";
    QTest::newRow("keep ratio") << "checkBox" << "同比缩放";
    QTest::newRow("exposure") << "checkBox_2" << "曝光";
    QTest::newRow("noise") << "checkBox_3" << "降低噪点";
    QTest::newRow("batch") << "pushButton_9" << "批量转换";
    // Compared whole, so a new version text in the form needs the same change here.
    QTest::newRow("version") << "pushButton_37" << " 版本：1.0.1";
    QTest::newRow("web site") << "pushButton_31" << " 官方网站";
    QTest::newRow("service") << "pushButton_36" << " 在线客服";
    QTest::newRow("position") << "groupBox" << "位置";
    QTest::newRow("margins") << "groupBox_4" << "边距";
}

void DrawFormTest::captionTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QObject *object = window->findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    // A group box keeps its caption in the title property, the other widgets of the table in text.
    // Reading by property name spares a cast for each class.
    const char *property = qobject_cast<QGroupBox *>(object) ? "title" : "text";
    QCOMPARE(object->property(property).toString(), text);
}

void DrawFormTest::watermarkPlaceholdersAreGrey()
{
    // Style sheets cannot colour placeholders (and a text colour there would paint them
    // black too); the form's palettes carry both colours.
    for (QLineEdit *edit : {ui.lineEdit, ui.lineEdit_2}) {
        // A style sheet takes effect when a widget is polished, normally at its first show. The
        // window has not been shown yet, so without this call the palette would be read before the
        // sheet could alter it.
        edit->ensurePolished();
        QCOMPARE(edit->palette().color(QPalette::Active, QPalette::PlaceholderText), QColor(0x99, 0x99, 0x99));
        QCOMPARE(edit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    }
}

void DrawFormTest::everyPictureOfTheFormLoads()
{
    // Every picture that a style sheet, icon or pixmap of the form names.
    QStringList styles;
    // findChildren gives descendants only, not the window itself; a sheet set on the window is
    // found through the form's source, which is searched too.
    for (QWidget *widget : window->findChildren<QWidget *>())
        styles << widget->styleSheet();
    // The variable must name the source folder. When it is unset the path becomes
    // /mainwindow/draw.ui, and the failure message shows the path that was tried.
    const QString source = qEnvironmentVariable("VAROTESK_SOURCE_DIR") + "/mainwindow/draw.ui";
    QFile form(source);
    QVERIFY2(form.open(QIODevice::ReadOnly), qPrintable(source));
    const QString text = QString::fromUtf8(form.readAll()) + styles.join('\n');
    // A set, because a picture can turn up in the source, in a widget's sheet and in several
    // widgets, yet needs loading only once.
    QSet<QString> paths;
    // A path ends at a closing bracket, a tag, a quote or a blank, so url(:/draw/icon/tp.png)
    // yields :/draw/icon/tp.png.
    QRegularExpressionMatchIterator it = QRegularExpression(":/draw/icon/[^)<\"\\s]+").globalMatch(text);
    while (it.hasNext())
        paths.insert(it.next().captured(0));
    // Without a lower bound the test would pass on an empty set, for example if the pattern no
    // longer matched. Being a minimum, it lets pictures be added freely.
    QVERIFY(paths.size() >= 26);
    // A QImage is null when the resource is missing and also when Qt cannot decode its format.
    for (const QString &path : paths)
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
}

// The rows pin the rule down: 16px becomes 13px only in a block that names SimHei, whichever of
// the two comes first, and the rest of the sheet stays as it was, character for character.
void DrawFormTest::fittedFontSizes_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("fitted");

    QTest::newRow("captions") << "QLabel {\n font-size: 16px;\n font-family: \"SimHei\";\n}"
                              << "QLabel {\n font-size: 13px;\n font-family: \"SimHei\";\n}";
    QTest::newRow("family first") << "QComboBox{font-family:SimHei;font-size:16px;}"
                                  << "QComboBox{font-family:SimHei;font-size:13px;}";
    QTest::newRow("other families keep their size")
        << "QPushButton { font-family: \"Source Han Sans CN\"; font-size: 18px; }"
        << "QPushButton { font-family: \"Source Han Sans CN\"; font-size: 18px; }";
    QTest::newRow("other sizes stay") << "QLabel { font-size: 18px; font-family: \"SimHei\"; }"
                                      << "QLabel { font-size: 18px; font-family: \"SimHei\"; }";
    // Both blocks start at 16px and only the second becomes 13px, so the family must be looked for
    // in each block and not once for the whole sheet.
    QTest::newRow("only the block naming the family")
        << "QSpinBox { font-size: 16px; font-family: \"Arial\"; } QLabel { font-size: 16px; font-family: \"SimHei\"; }"
        << "QSpinBox { font-size: 16px; font-family: \"Arial\"; } QLabel { font-size: 13px; font-family: \"SimHei\"; }";
    QTest::newRow("no font at all") << "#label_8 { border: 1px solid #dae2eb; }" << "#label_8 { border: 1px solid #dae2eb; }";
    // Widgets without a sheet of their own pass through the function too, because screenshots
    // hands it the sheet of every descendant.
    QTest::newRow("empty") << "" << "";
}

void DrawFormTest::fittedFontSizes()
{
    QFETCH(QString, sheet);
    QFETCH(QString, fitted);
    QCOMPARE(fitFormFontSizes(sheet), fitted);
}

// Compares nothing; it leads the form through its states and saves each one. A stack is set back
// to index 0 before the next group, so that a picture differs only in the part it is meant to
// show.
void DrawFormTest::screenshots()
{
    // As the window shows the form on Linux: the CJK font at the sizes that fit.
    for (QWidget *widget : window->findChildren<QWidget *>())
        widget->setStyleSheet(fitFormFontSizes(widget->styleSheet()));
    saveFormShot(window.get(), "form");
    ui.stackedWidget_3->setCurrentIndex(1);
    ui.label_56->setText("支持转换的格式:jpg、jpeg、jpe、bmp、png、ico、xbm、webp");
    saveFormShot(window.get(), "form-empty-list");
    ui.stackedWidget_3->setCurrentIndex(0);
    // Option pages as the window shows them, with their rows held at the top.
    for (QWidget *widget : {ui.widget_8, ui.widget_18, ui.widget_37, ui.page_4, ui.widget_34, ui.page_8, ui.page_9})
        widget->layout()->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The window's own code does not run here, so the state to be pictured is set by hand.
    ui.checkBox->setChecked(true);
    ui.lineEdit->setPlaceholderText("请输入文字内容");
    ui.lineEdit_2->setPlaceholderText("请输入文字内容");
    for (int i = 0; i < ui.stackedWidget->count(); ++i) {
        ui.stackedWidget->setCurrentIndex(i);
        // These two option pages depend on an inner stack, so each inner page gets a picture of
        // its own.
        if (i == 2 || i == 4) {
            QStackedWidget *sub = i == 2 ? ui.stackedWidget_4 : ui.stackedWidget_5;
            for (int j = 0; j < sub->count(); ++j) {
                sub->setCurrentIndex(j);
                // File names count from 1: i = 2 and j = 1 save form-options-3-2. With five option
                // pages and two inner pages in each of the two stacks, the loop makes seven
                // pictures.
                saveFormShot(window.get(), QString("form-options-%1-%2").arg(i + 1).arg(j + 1));
            }
            sub->setCurrentIndex(0);
        } else {
            saveFormShot(window.get(), QString("form-options-%1").arg(i + 1));
        }
    }
    ui.stackedWidget->setCurrentIndex(0);
    // Index 1 is page_2, the tiles.
    ui.stackedWidget_2->setCurrentIndex(1);
    saveFormShot(window.get(), "form-tiles");
    ui.stackedWidget_2->setCurrentIndex(0);
}

// Supplies a main with the application object that widgets need. The moc file has to be included
// in this .cpp because the Q_OBJECT class is declared here.
QTEST_MAIN(DrawFormTest)
#include "tst_drawform.moc"
