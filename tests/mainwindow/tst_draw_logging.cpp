// A normal session of the window (files added, previews, a watermark job) writes no debug
// line; with the program's categories enabled the lines are there, each in its area.
#include "draw.h"
#include "ui_draw.h"

#include "fakeconverter.h"
#include "fixtures.h"
#include "testablepush.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// One message as it reached the handler. The category is copied into a QString because the context
// carries only a pointer that belongs to the logging call.
struct Line
{
    QtMsgType type;
    QString category;
    QString text;
};

// Guards g_lines, since Qt calls the handler in whichever thread logs.
QMutex g_mutex;
QList<Line> g_lines;
QtMessageHandler g_previous = nullptr;

// Records the message, then passes it on, so the test's own output still appears. The inner block
// frees the mutex before the earlier handler runs; a message logged from there would otherwise
// lock it twice.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_mutex);
        g_lines.append(Line{type, QString::fromLatin1(context.category), text});
    }
    g_previous(type, context, text);
}

// Categories with at least one debug line, without repeats, in order of first appearance. Warnings
// and other types don't count.
QStringList debugCategories()
{
    QMutexLocker lock(&g_mutex);
    QStringList categories;
    for (const Line &line : qAsConst(g_lines)) {
        if (line.type == QtDebugMsg && !categories.contains(line.category))
            categories << line.category;
    }
    return categories;
}

// Matches by beginning, so the variable rest of a line, such as a path, need not be known.
bool hasDebugLine(const QString &category, const QString &start)
{
    QMutexLocker lock(&g_mutex);
    for (const Line &line : qAsConst(g_lines)) {
        if (line.type == QtDebugMsg && line.category == category && line.text.startsWith(start))
            return true;
    }
    return false;
}
} // namespace

class DrawLoggingTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void quietByDefault();
    void shownWhenTheirCategoriesAreOn();

private:
    void session();
    QTemporaryDir m_files;
};

void DrawLoggingTest::initTestCase()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    // Rules in this variable take precedence over setFilterRules() and would decide both tests
    // from outside.
    QVERIFY(qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"));
    QCoreApplication::setApplicationName(QStringLiteral("Varotesk"));
}

void DrawLoggingTest::init()
{
    // Held across the installation: a message from another thread waits in capture() until
    // g_previous is set.
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(capture);
}

void DrawLoggingTest::cleanup()
{
    // Runs after a failed test too, so neither the handler nor the filter rules reach the next
    // one.
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
}

// What a user does: list two pictures, an unreadable one, look at the size and text
// watermark previews, export one picture with a text watermark.
void DrawLoggingTest::session()
{
    RealConverter real;
    const QString photo = Fixtures::makePhotoLike(m_files.filePath(QStringLiteral("photo.jpg")), 400, 300);
    const QString second = Fixtures::makeImage(m_files.filePath(QStringLiteral("second.png")), 50, 40);
    const QString broken = Fixtures::makeBogusImage(m_files.filePath(QStringLiteral("broken.png")));
    draw window;
    QVERIFY(window.addImageFile(photo, true));
    QVERIFY(window.addImageFile(second, true));
    QVERIFY(!window.addImageFile(broken, false));
    window.ui->pushButton_3->click();
    window.ui->comboBox_6->setCurrentIndex(0);
    window.ui->pushButton_5->click();
    window.ui->lineEdit->setText(QStringLiteral("版 Zorvane"));

    // run() is called directly and so works in this thread; the signal must have arrived by the
    // time it returns, without waiting.
    TestablePush job(nullptr);
    job.setParameters(window.jobParameters(photo, true));
    QSignalSpy finished(&job, &AllPush::Pushfinished);
    job.run();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(3).toString(), QStringLiteral("yes"));
}

void DrawLoggingTest::quietByDefault()
{
    // No rule is set here, so the silence has to come from the program's own categories.
    session();
    QCOMPARE(debugCategories(), QStringList());
}

void DrawLoggingTest::shownWhenTheirCategoriesAreOn()
{
    // The last part is the message type, which leaves "varotesk.*" as the pattern; it matches
    // varotesk.window and varotesk.jobs.
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.*.debug=true"));
    session();
    // The window's lines and the job's argument list, each under its own area; nothing
    // goes to the uncategorised stream.
    QVERIFY(hasDebugLine(QStringLiteral("varotesk.window"), QStringLiteral("position ---")));
    QVERIFY(hasDebugLine(QStringLiteral("varotesk.window"), QStringLiteral("无法加载图片: ")));
    QVERIFY(hasDebugLine(QStringLiteral("varotesk.jobs"), QStringLiteral("----------------------------------word")));
    // A plain qDebug() has the category "default" and would fail here.
    for (const QString &category : debugCategories())
        QVERIFY2(category.startsWith(QLatin1String("varotesk.")), qPrintable(category));
}

QTEST_MAIN(DrawLoggingTest)
#include "tst_draw_logging.moc"
