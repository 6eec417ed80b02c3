// The main window's construction, wiring and teardown.
#include "draw.h"
#include "ui_draw.h"

#include "aboutme.h"
#include "addfilethread.h"
#include "allpush.h"
#include "converterpath.h"
#include "filedroprouter.h"
#include "programfolder.h"
#include "resourceloading.h"
#include "scaledcopycache.h"
#include "userfolders.h"
#include "watermarkdefaults.h"
#include "windowsonly.h"
#include "workfolder.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTemporaryDir>

namespace {
// The tool-menu button is its picture alone: the menu arrow is moved out of sight.
const QString kMenuButtonStyle = QStringLiteral(
    "QPushButton::menu-indicator{subcontrol-origin:padding;subcontrol-position:center right;left:-9999px;"
    "width:0px;height:0px;}"
    "QPushButton{border-image:url(:/draw/icon/xiaocaidan.png);padding:0px;margin:0px;}");
}

// The order of the steps matters. Once connectSignals has run, a control changed here runs its
// slot at once, while members set further down still hold only their header defaults. A new step
// that changes a control therefore belongs either before connectSignals or after the values its
// slot reads.
draw::draw(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::drawClass)
{
    m_lastSliderChange = QDateTime::currentDateTime();
    loadDrawResources(); // pictures and the form's CJK font, before the form is built
    setWindowFlag(Qt::FramelessWindowHint);
    ui->setupUi(this);
    // Setting a style sheet makes Qt restyle the widget and its children, so only sheets that the
    // fitting really changed are set again.
    for (QWidget *widget : findChildren<QWidget *>()) {
        const QString fitted = fitFormFontSizes(widget->styleSheet());
        if (fitted != widget->styleSheet())
            widget->setStyleSheet(fitted);
    }
    Platform::windowsOnlyNoop(); // drop-message filters: Qt's drag and drop serves on Linux

    ui->label_56->setText(pageHint(QStringLiteral("转换")));
    // Qt offers a drop to the nearest ancestor that accepts drops, so files let go over this
    // widget reach the window, which accepts them further down.
    ui->widget->setAcceptDrops(false);
    // Chosen before connectSignals, so these two starting choices do not run dealImageRotate and
    // dealImageProportion.
    ui->comboBox_6->setCurrentIndex(2);
    ui->comboBox_12->setCurrentIndex(2);
    makeTempFolders();
    m_scaledCopies = std::make_unique<ScaledCopyCache>();
    connectSignals();

    m_outputRoot = Platform::downloadsFolder();
    // The seven tool pages each show the output folder in a label of their own; a page added later
    // needs its label in this list. The tooltip carries the full path in case the label cuts it
    // off.
    for (QLabel *label : {ui->label_8, ui->label_43, ui->label_48, ui->label_45, ui->label_50, ui->label_54, ui->label_52}) {
        label->setText(m_outputRoot);
        label->setToolTip(label->text());
    }
    m_hasFiles = false;
    m_useCustomRoot = false;
    m_pageIndex = 0;
    m_targetSuffix = QStringLiteral(".jpg");

    // Given a parent, the grid becomes that widget's layout and is owned by it, so the destructor
    // does not delete it.
    m_grid = new QGridLayout(ui->scrollAreaWidgetContents);
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Aligned to the top left, a few tiles stay packed in the corner instead of spreading over the
    // whole area.
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_gridCount = 0;

    setAcceptDrops(true);
    new FileDropRouter(this, [this](const QStringList &paths) { handleDroppedPaths(paths); });
    ensureOutputFolders();
    m_showOriginal = false;
    m_thumbView = false;
    m_convertPath = Platform::converterPath();
    // Hidden columns keep their cells, so code can still read and write them by the same column
    // numbers.
    ui->tableWidget->setColumnHidden(3, true);
    ui->tableWidget->setColumnHidden(5, true);

    m_rotateAngle = QStringLiteral("0");
    m_sizeMode = QStringLiteral("proportion");
    m_proportion = QStringLiteral("100%");
    m_keepRatio = true;
    m_width = QStringLiteral("1");
    m_height = QStringLiteral("1");
    m_brightness = QStringLiteral("0");
    m_contrast = QStringLiteral("0");
    m_moonlight = QStringLiteral("0");
    m_exposure = QStringLiteral("4");
    m_oilPaint = QStringLiteral("0");
    m_noise = QStringLiteral("0");
    m_colorMode = QStringLiteral("original");
    m_textStyle = WatermarkDefaults::textStyle();
    m_textColor = WatermarkDefaults::textColor();
    m_fontPath = WatermarkDefaults::fontPath();
    m_fontSize = WatermarkDefaults::fontSize();
    m_textOpacity = WatermarkDefaults::textOpacity();
    m_text.clear();
    m_gravity = WatermarkDefaults::gravity();
    m_marginV = WatermarkDefaults::marginV();
    m_marginH = WatermarkDefaults::marginH();
    m_imageOpacity = WatermarkDefaults::imageOpacity();
    m_imageScale = WatermarkDefaults::imageScale();
    // The signals are already connected: if the form left the box unchecked, this runs
    // dealImageCheck. The size values above are filled by then.
    ui->checkBox->setChecked(true);
    ui->stackedWidget_5->setCurrentIndex(0);

    loadFontList();

    m_imageOpacity = WatermarkDefaults::imageOpacity();
    m_imageScale = WatermarkDefaults::imageScale();
    // Runs dealWaterImageSize unless entry 2 was already the current one, so the picture watermark
    // values are set first.
    ui->comboBox_17->setCurrentIndex(2);
    m_compressLevel = 0;
    m_lastSliderChange = QDateTime::currentDateTime();
    m_estimatePending = false;
    // Only connected here; the timer stays idle until some other code starts it.
    connect(&m_estimateTimer, &QTimer::timeout, this, &draw::onTimerTimeout);
    m_estimateThread = nullptr;

    styleFileTable();

    // In a vertical layout the expanding spacer takes the spare height, which keeps the options
    // together at the top. The layout owns its spacer; a holder without a layout is passed over.
    for (QWidget *holder : {ui->widget_8, ui->widget_18, ui->widget_37, ui->page_4, ui->widget_34, ui->page_8, ui->page_9}) {
        if (holder->layout())
            holder->layout()->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
    ui->lineEdit->setPlaceholderText(QStringLiteral("请输入文字内容"));
    ui->lineEdit_2->setPlaceholderText(QStringLiteral("请输入文字内容"));

    buildNoticeWindows();

    // setWindowFlags replaces the whole set instead of adding to it, so the frameless hint given
    // before setupUi has to be named again.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);
    // The window's own close button asks confirmClose first, which may refuse; it is not wired to
    // close directly.
    connect(ui->pushButton_17, &QPushButton::clicked, this, &draw::confirmClose);
    connect(ui->pushButton_16, &QPushButton::clicked, this, &QWidget::showMinimized);
    m_fileCount = 0;

    ui->label_32->hide();
    refreshLoginState();
    connect(ui->pushButton_13, &QPushButton::clicked, this, &draw::dealLoginButton);
    createToolMenu();
    ui->pushButton_15->setStyleSheet(kMenuButtonStyle);
    // Has no parent, so the destructor must delete it.
    m_aboutMe = new AboutMe;
    // Numbers are written without leading zeros: month 3 and day 5 end the text in ".3.5", not
    // ".03.05". Text compared with this must be built the same way.
    m_today = QStringLiteral("%1.%2.%3").arg(QDate::currentDate().year()).arg(QDate::currentDate().month())
                  .arg(QDate::currentDate().day());
    if (isFirstStartToday())
        sendBootRecord();
    showInstalledVersion();
    buildUpdateNotice();
    m_wordToImageFresh = true;
    m_imageAndWordFresh = true;
    m_appDir = Platform::programFolder();
    makeFolder(m_appDir + QStringLiteral("/image"));

    // Looks at the login state twice a second. The timer is a child of the window and goes with
    // it.
    auto *loginTimer = new QTimer(this);
    connect(loginTimer, &QTimer::timeout, this, &draw::checkLoginToken);
    loginTimer->start(500);
}

// Repeats the stopping done in closeEvent, because a window can be destroyed without ever being
// closed. Threads end first, while the notice windows, the form and the preview folders they may
// still concern exist; only then are those taken down.
draw::~draw()
{
    m_tearingDown = true;
    stopAllThreads();
    if (!m_beautifyPreview.isEmpty())
        QFile::remove(m_beautifyPreview);
    // The preview folders go with their QTemporaryDir owners.
    m_tempFolder.reset();
    m_tempIcoFolder.reset();
    deleteNoticeWindows();
    // Neither of these two is a child widget. Deleting ui frees only the structure of pointers;
    // the form's widgets belong to the window and go later, in the base class destructor. Nothing
    // after this line may use ui.
    delete m_aboutMe;
    delete ui;
}

// Blocks the calling thread until the import and the job have really ended, since the waits have
// no time limit. A stopped thread's pointer becomes null, so a second call, as when the destructor
// follows closeEvent, skips these blocks.
void draw::stopAllThreads()
{
    // Reports they already queued may still arrive and ask for their sender, so the
    // threads are deleted later, never at once.
    if (m_importThread) {
        // The stop request has to come before the wait, or the window would stand still for the
        // rest of the import. quit ends only an event loop, if the thread runs one.
        m_importThread->SetStop();
        m_importThread->quit();
        m_importThread->wait();
        m_importThread->deleteLater();
        m_importThread = nullptr;
    }
    if (m_jobThread) {
        // As with the import, the request comes first; the wait then lasts until the job's run
        // function returns.
        m_jobThread->setKeepRunning(false);
        m_jobThread->wait();
        m_jobThread->deleteLater();
        m_jobThread = nullptr;
        // Its report is not awaited: the window's job state ends here.
        endJobState();
    }
    stopEstimateThreads();
}

// Accepts the close even while work is running: the refusal lives in confirmClose, which only the
// window's own button goes through.
void draw::closeEvent(QCloseEvent *event)
{
    // Closing by the system menu or keyboard must not leave a thread reporting to a
    // window that is going away, nor let late reports open windows behind it.
    m_tearingDown = true;
    // The flag above is set first because reports already queued are delivered after this returns,
    // and they must find it set.
    stopAllThreads();
    hideNoticeWindows();
    QMainWindow::closeEvent(event);
}

// Sets both preview paths, with or without a folder behind them. If the first folder fails,
// m_tempDir is a bare path that is not created here and the icon path is empty; if only the second
// fails, just the icon path is empty. Code using m_tempIcoDir must therefore expect an empty text.
void draw::makeTempFolders()
{
    // The time is written with hyphens because Windows allows no colon in a file name: 14:05:09
    // becomes 14-05-09.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
    m_tempFolder = Platform::makePrivateWorkFolder(QStringLiteral("drawTime") + stamp + QLatin1Char('-'));
    if (!m_tempFolder) {
        m_tempDir = QDir::temp().filePath(QStringLiteral("drawTime") + stamp);
        m_tempIcoDir.clear();
        return;
    }
    // The QTemporaryDir owners are kept as members because each removes its folder when it is
    // destroyed; held locally, the folders would vanish on return.
    m_tempDir = m_tempFolder->path();
    m_tempIcoFolder = Platform::makePrivateWorkFolder(QStringLiteral("drawTimeIco") + stamp + QLatin1Char('-'));
    m_tempIcoDir = m_tempIcoFolder ? m_tempIcoFolder->path() : QString();
}

// Must run once, after setupUi: Qt does not merge repeated connections, so a second call would
// make each click and change run its slot twice.
void draw::connectSignals()
{
    ui->stackedWidget_3->setCurrentIndex(1);
    connect(ui->pushButton, &QPushButton::clicked, this, &draw::dealFormatConversion);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &draw::dealCompress);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &draw::dealSize);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &draw::dealBeautify);
    connect(ui->pushButton_5, &QPushButton::clicked, this, &draw::dealWatermark);
    connect(ui->pushButton_6, &QPushButton::clicked, this, &draw::dealAddFile);
    connect(ui->pushButton_7, &QPushButton::clicked, this, &draw::dealFolder);
    connect(ui->pushButton_8, &QPushButton::clicked, this, &draw::dealDeleteAll);
    connect(ui->pushButton_9, &QPushButton::clicked, this, &draw::dealAllDoing);
    // Each tool page has its own open and change buttons, but all of them share one slot per
    // action, so the slot cannot tell from its arguments which page was used.
    for (QPushButton *open : {ui->pushButton_10, ui->pushButton_18, ui->pushButton_23, ui->pushButton_21,
                              ui->pushButton_26, ui->pushButton_30, ui->pushButton_28})
        connect(open, &QPushButton::clicked, this, &draw::dealOpenRoute);
    for (QPushButton *change : {ui->pushButton_11, ui->pushButton_19, ui->pushButton_24, ui->pushButton_22,
                                ui->pushButton_25, ui->pushButton_27, ui->pushButton_29})
        connect(change, &QPushButton::clicked, this, &draw::dealRoute);
    connect(ui->pushButton_20, &QPushButton::clicked, this, &draw::dealShow);
    // The text form picks the int overload where a signal has several. Names are matched only at
    // run time: renaming such a slot or changing its parameter still compiles, but the connection
    // then fails with no more than a warning.
    connect(ui->comboBox_5, SIGNAL(currentIndexChanged(int)), this, SLOT(dealOriginal(int)));
    connect(ui->comboBox_6, SIGNAL(currentIndexChanged(int)), this, SLOT(dealImageRotate(int)));
    connect(ui->comboBox_11, SIGNAL(currentIndexChanged(int)), this, SLOT(dealImageType(int)));
    connect(ui->comboBox_12, SIGNAL(currentIndexChanged(int)), this, SLOT(dealImageProportion(int)));
    connect(ui->checkBox, &QCheckBox::stateChanged, this, &draw::dealImageCheck);
    connect(ui->spinBox, SIGNAL(valueChanged(int)), this, SLOT(dealImageWidth(int)));
    connect(ui->spinBox_2, SIGNAL(valueChanged(int)), this, SLOT(dealImageHeight(int)));
    connect(ui->spinBox_3, SIGNAL(valueChanged(int)), this, SLOT(dealBeautifyBright(int)));
    connect(ui->spinBox_4, SIGNAL(valueChanged(int)), this, SLOT(dealBeautifyCompare(int)));
    connect(ui->comboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(dealBeautifyMoon(int)));
    connect(ui->checkBox_2, &QCheckBox::stateChanged, this, &draw::dealBeautifyExposure);
    connect(ui->comboBox_3, SIGNAL(currentIndexChanged(int)), this, SLOT(dealBeautifyPaint(int)));
    connect(ui->checkBox_3, &QCheckBox::stateChanged, this, &draw::dealBeautifyHotpixel);
    connect(ui->comboBox_7, SIGNAL(currentIndexChanged(int)), this, SLOT(dealBeautifyColor(int)));
    connect(ui->comboBox_8, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterWord(int)));
    connect(ui->comboBox_9, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterWordType(int)));
    connect(ui->comboBox_10, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterWordColor(int)));
    connect(ui->comboBox_13, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterWordFront(int)));
    connect(ui->comboBox_14, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterWordTransparent(int)));
    connect(ui->spinBox_9, SIGNAL(valueChanged(int)), this, SLOT(dealWaterFrontSize(int)));
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &draw::dealWaterWordChange);

    using PositionSlot = void (draw::*)(bool);
    // Listed row by row, left to right. Both radio button lists below are paired with it by index,
    // so the three must keep the same order and length.
    const PositionSlot positions[] = {&draw::dealWaterHeaderLeft, &draw::dealWaterHeaderMid, &draw::dealWaterHeaderRight,
                                      &draw::dealWaterMidLeft,    &draw::dealWaterMidMid,    &draw::dealWaterMidRight,
                                      &draw::dealWaterBottomLeft, &draw::dealWaterBottomMid, &draw::dealWaterBottomRight};
    const QRadioButton *textRadios[] = {ui->radioButton,   ui->radioButton_2, ui->radioButton_3,
                                        ui->radioButton_4, ui->radioButton_5, ui->radioButton_6,
                                        ui->radioButton_7, ui->radioButton_8, ui->radioButton_9};
    // toggled fires for the button switched off as well as the one switched on, so one change of
    // position calls two slots; their checked argument tells them apart.
    for (int i = 0; i < 9; ++i)
        connect(textRadios[i], &QRadioButton::toggled, this, positions[i]);
    connect(ui->spinBox_5, SIGNAL(valueChanged(int)), this, SLOT(dealWaterPositionH(int)));
    connect(ui->spinBox_6, SIGNAL(valueChanged(int)), this, SLOT(dealWaterPositionV(int)));
    connect(ui->comboBox_16, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterImage(int)));
    connect(ui->comboBox_17, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterImageSize(int)));
    connect(ui->comboBox_18, SIGNAL(currentIndexChanged(int)), this, SLOT(dealWaterImageTranspatrent(int)));
    connect(ui->pushButton_12, &QPushButton::clicked, this, &draw::dealWaterImageOpen);
    // The form's numbers do not follow the positions here: index 1, top middle, is radioButton_14,
    // and index 2, top right, is radioButton_11. Sorting the list by number would send those
    // buttons to the wrong slots.
    const QRadioButton *pictureRadios[] = {ui->radioButton_10, ui->radioButton_14, ui->radioButton_11,
                                           ui->radioButton_13, ui->radioButton_12, ui->radioButton_15,
                                           ui->radioButton_16, ui->radioButton_17, ui->radioButton_18};
    for (int i = 0; i < 9; ++i)
        connect(pictureRadios[i], &QRadioButton::toggled, this, positions[i]);
    // The picture page's margins go to the same slots as the text page's spinBox_5 and spinBox_6,
    // so both kinds of watermark share one pair of margin handlers.
    connect(ui->spinBox_7, SIGNAL(valueChanged(int)), this, SLOT(dealWaterPositionH(int)));
    connect(ui->spinBox_8, SIGNAL(valueChanged(int)), this, SLOT(dealWaterPositionV(int)));
    // A slider with tracking on, Qt's default, reports each value passed during a drag, so this
    // slot runs many times before the user lets go.
    connect(ui->horizontalSlider, &QSlider::valueChanged, this, &draw::dealSliderValueChanged);

    ui->tableWidget->verticalHeader()->hide();
    ui->tableWidget->resizeColumnsToContents();
    ui->tableWidget->resizeRowsToContents();
    ui->tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Holds only until styleFileTable, later in the constructor, sets the policy again.
    ui->tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(ui->tableWidget, &QTableWidget::itemClicked, this, &draw::onTableItemClicked);
    connect(ui->comboBox_2, SIGNAL(currentIndexChanged(int)), this, SLOT(dealTurn(int)));
    connect(ui->pushButton_31, &QPushButton::clicked, this, &draw::dealOpenOfficialWebsite);
    connect(ui->pushButton_36, &QPushButton::clicked, this, &draw::dealContactCustomerService);
    connect(ui->pushButton_38, &QPushButton::clicked, this, &draw::dealWordToImage);
    connect(ui->pushButton_39, &QPushButton::clicked, this, &draw::dealImageAndWord);
    createAiPages();
}

// Runs after the form's columns exist, since it addresses them by number and reads columnCount.
// Adding or moving a column means adjusting the numbers here and the hidden columns in the
// constructor.
void draw::styleFileTable()
{
    QTableWidget *table = ui->tableWidget;
    table->horizontalHeader()->setVisible(true);
    table->verticalHeader()->setVisible(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->horizontalHeader()->setFont(QFont(QStringLiteral("Source Han Sans CN"), 13));
    table->horizontalHeader()->setFixedHeight(50);
    table->horizontalHeader()->resizeSection(0, 150);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(4, 100);
    table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(50);
    // Shares the spare width among the middle columns. Section 0 and the last one are left out:
    // with six columns the loop runs from 1 to 4.
    for (int section = 1; section <= table->columnCount() - 2; ++section)
        table->horizontalHeader()->setSectionResizeMode(section, QHeaderView::Stretch);
    // Together with row selection, a click marks exactly one whole row and drops the earlier one.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Stops editing by the user only; code can still change the cells.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFrameShape(QFrame::NoFrame);
    table->setShowGrid(false);
    // Zero-height line buttons remove the arrows from the scroll bar, and the minimum handle
    // height keeps it easy to grab in a long list.
    table->setStyleSheet(QStringLiteral(
        "QHeaderView::section{border:none;background-color:white;}"
        "QTableWidget{gridline-color:white;}"
        "QTableWidget::item:selected{background-color:#e3efff;color:#020F47;}"
        "QTableWidget::item{background-color:white;}"
        "QTableWidget::item:focus{border:none;outline:none;}"
        "QScrollBar:vertical{border:none;width:12px;background:#ffffff;margin:0px;}"
        "QScrollBar::handle:vertical{background:#e3efff;min-height:20px;border-radius:6px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"));
    // Without keyboard focus the arrow keys cannot move the selection, so rows are chosen by
    // clicking.
    table->setFocusPolicy(Qt::NoFocus);
}

// Closes at once when nothing runs, else stays open and names one reason. The checks go in a fixed
// order: with an estimate and an export both running, only the estimate is mentioned.
void draw::confirmClose()
{
    QString busy;
    // A thread counts as running while its pointer is not null. Whatever ends a thread must also
    // reset the pointer, or this button would go on refusing.
    if (m_estimateThread)
        busy = QStringLiteral("正在计算内存，请勿关闭软件!");
    else if (m_jobThread)
        busy = QStringLiteral("正在导出图片，请勿关闭软件!");
    else if (m_importThread)
        busy = QStringLiteral("正在添加图片，请勿关闭软件!");
    if (busy.isEmpty()) {
        close();
        return;
    }
    showErrorNotice(busy);
}

void draw::dealRowChange(QModelIndex, QModelIndex)
{
}
