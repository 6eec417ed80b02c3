// What the result window says depends on the converter's words, so the converter always
// speaks English, whatever the user's locale: a vanished source says "源文件丢失", a
// converter that cannot start and an output folder that cannot be written say "导出失败！".
#include "converterpath.h"
#include "convertrunner.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "hostilejobs.h"
#include "jobwindows.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {
// The same spelling serves as the LC_ALL value and as the name handed to localedef, so the locale
// that gets built is the one the tests then ask for.
const QByteArray kChineseLocale = "zh_CN.UTF-8";

// The listing is lowercased and searched for "utf8" without a hyphen because glibc lists the
// locale as "zh_CN.utf8" while the environment spells it "zh_CN.UTF-8". If the tool cannot start,
// its output is empty and the answer is false.
bool hasChineseLocale()
{
    QProcess locales;
    locales.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    locales.waitForFinished(10000);
    return locales.readAllStandardOutput().toLower().contains("zh_cn.utf8");
}

// The result window's verdict on a single job's answer.
QString verdictOn(const QString &lastOutput, const QString &answer)
{
    // The verdict is read from the window's own label after setResult, so the tests cover the text
    // a user would see and not just the converter's answer.
    Finished finished;
    finished.setResult(lastOutput, 0, 0, answer);
    return finished.ui.label_5->text();
}

// A user whose every message setting asks for Chinese.
class ChineseUser
{
public:
    // The old values are saved in the initialiser list, before the body overwrites them. Processes
    // started while this object lives inherit the Chinese settings unless the starter replaces
    // them, so it has to exist before the run under test.
    ChineseUser()
        : m_all(qgetenv("LC_ALL"))
        , m_language(qgetenv("LANGUAGE"))
    {
        qputenv("LC_ALL", kChineseLocale);
        qputenv("LANGUAGE", "zh_CN:zh");
    }
    ~ChineseUser()
    {
        qputenv("LC_ALL", m_all);
        // LANGUAGE is removed first and put back only if it was set before: qgetenv gives a null
        // array for an unset variable, which differs from one that was set to nothing.
        qunsetenv("LANGUAGE");
        if (!m_language.isNull())
            qputenv("LANGUAGE", m_language);
    }

private:
    QByteArray m_all;
    QByteArray m_language;
};
} // namespace

// The cases work at two levels. Some run a whole job through TestablePush, others call
// ConvertRunner directly, and most then pass the answer to verdictOn. A FakeConverter is used
// where the question is how, or whether, the converter gets started; a RealConverter where its own
// wording or drawing counts.
class ConverterMessagesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void converterRunsInEnglish();
    void vanishedSourceSaysSourceMissing_data();
    void vanishedSourceSaysSourceMissing();
    void converterReachedWithMissingFileAnswersInEnglish();
    void missingConverterSaysExportFailed();
    void unwritableOutputFolderNamesIt_data();
    void unwritableOutputFolderNamesIt();
    void chineseWatermarkTextIsDrawn();

private:
    // Set once in initTestCase. The cases that look for an untranslated system message skip while
    // it is false: without the locale installed, the C library would speak English anyway and they
    // would pass without proving a thing.
    bool m_chinese = false;
};

void ConverterMessagesTest::initTestCase()
{
    m_chinese = hasChineseLocale();
    if (!m_chinese && QFileInfo(QStringLiteral("/usr/bin/localedef")).isExecutable()) {
        QProcess localedef;
        localedef.start(QStringLiteral("/usr/bin/localedef"),
                        {QStringLiteral("-i"), QStringLiteral("zh_CN"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                         QString::fromLatin1(kChineseLocale)});
        // Building a locale can take long, so this waits up to two minutes instead of QProcess's
        // default 30 seconds.
        localedef.waitForFinished(120000);
        // The list is read again rather than judging by localedef's exit code, so the flag tells
        // whether the locale can really be used.
        m_chinese = hasChineseLocale();
    }
}

void ConverterMessagesTest::converterRunsInEnglish()
{
    FakeConverter fake;
    ChineseUser user;
    QVERIFY(ConvertRunner::isSuccess(ConvertRunner::run({QStringLiteral("-version")})));
    QCOMPARE(fake.runPlaces().size(), 1);
    // At this moment the test process itself holds zh_CN.UTF-8 and "zh_CN:zh", so these values can
    // only come from the runner. Both matter: gettext looks at LANGUAGE ahead of LC_ALL when it
    // picks a message catalogue.
    QCOMPARE(fake.runPlaces().at(0).at(1), QStringLiteral("C.UTF-8"));
    QCOMPARE(fake.runPlaces().at(0).at(2), QStringLiteral("(unset)"));
}

void ConverterMessagesTest::vanishedSourceSaysSourceMissing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg, read by the converter") << QStringLiteral("gone.jpg");
    QTest::newRow("png, through a work copy") << QStringLiteral("gone.png");
}

void ConverterMessagesTest::vanishedSourceSaysSourceMissing()
{
    QFETCH(QString, name);
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    if (!m_chinese)
        QSKIP("no zh_CN.UTF-8 locale here and none could be made with localedef");
    RealConverter real;
    ChineseUser user;
    JobRoot root;
    // The picture has to exist while the job is set up; it is deleted further down so that the job
    // itself is what meets the gap.
    const QString source = Fixtures::makeImage(root.source(name), 20, 20);
    ImageJobParameters job = root.batch(JobModeCompress, {source});
    job.single = true;
    job.sourcePath = source;
    TestablePush push;
    push.setParameters(job);
    QVERIFY(QFile::remove(source)); // removed after it was listed, before the job ran

    const JobOutcome outcome = runJobHere(push);
    QVERIFY2(outcome.content.contains(QLatin1String("No such file or directory")), qPrintable(outcome.content));
    QCOMPARE(verdictOn(outcome.lastOutput, outcome.content), QStringLiteral("源文件丢失"));
    QVERIFY(!QFileInfo::exists(outcome.lastOutput));
}

// Calls the runner without a job around it, so the words checked are the converter's own. The
// names are relative and the work folder is new and empty, so missing.png cannot be found there.
void ConverterMessagesTest::converterReachedWithMissingFileAnswersInEnglish()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    if (!m_chinese)
        QSKIP("no zh_CN.UTF-8 locale here and none could be made with localedef");
    RealConverter real;
    ChineseUser user;
    QTemporaryDir work;
    const QString answer = ConvertRunner::run({QStringLiteral("missing.png"), QStringLiteral("out.png")},
                                              ConvertRunner::kDefaultStartWaitMs, ConvertRunner::kDefaultFinishWaitMs,
                                              work.path());
    QVERIFY2(answer.contains(QLatin1String("No such file or directory")), qPrintable(answer));
    QCOMPARE(verdictOn(QString(), answer), QStringLiteral("源文件丢失"));
}

void ConverterMessagesTest::missingConverterSaysExportFailed()
{
    JobRoot root;
    // Nothing is ever written at this path, so starting the converter has to fail.
    const QString converter = root.source(QStringLiteral("no-convert/convert"));
    Platform::setConverterPath(converter);
    ChineseUser user;
    const QString source = Fixtures::makeImage(root.source(QStringLiteral("b.jpg")), 20, 20);
    ImageJobParameters job = root.batch(JobModeCompress, {source});
    job.single = true;
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    // Set back before the checks, because a failing QVERIFY or QCOMPARE returns at once and would
    // leave the later cases with the unusable path.
    Platform::setConverterPath(QString());

    QVERIFY2(outcome.content.startsWith(QStringLiteral("cannot start ") + converter + QStringLiteral(": ")),
             qPrintable(outcome.content));
    // The system's reason for a failed start is often this very phrase, and in the cases above an
    // answer holding it gives the verdict "源文件丢失". It must stay out here, or a lost converter
    // would be reported as a lost source.
    QVERIFY(!outcome.content.contains(QLatin1String("No such file or directory")));
    QCOMPARE(verdictOn(outcome.lastOutput, outcome.content), QStringLiteral("导出失败！"));
    QVERIFY(!QFileInfo::exists(outcome.lastOutput));
}

void ConverterMessagesTest::unwritableOutputFolderNamesIt_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("readOnly"); // else the mode folder is missing
    for (Step step : everyStep()) {
        QTest::addRow("%s, missing folder", stepLabel(step)) << step << false;
        QTest::addRow("%s, read-only folder", stepLabel(step)) << step << true;
    }
}

void ConverterMessagesTest::unwritableOutputFolderNamesIt()
{
    QFETCH(Step, step);
    QFETCH(bool, readOnly);
    FakeConverter fake;
    JobRoot root;
    const QString source = Fixtures::makeImage(root.source(QStringLiteral("a.png")), 20, 20);
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("p.png")), 4, 4);
    ImageJobParameters job = jobFor(step, root, source, picture);
    job.single = true;
    const QString folder = root.path() + QStringLiteral("/Zorvane");
    // A bind mount is made first and turned read-only by a remount, hence two commands; the second
    // is not tried if the first fails.
    if (readOnly) {
        // A read-only mount, as root could write into a folder that is only read-only by its mode.
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) != 0
            || QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"),
                                                           folder}) != 0) {
            // The bind may have worked and only the remount failed, so the folder is detached
            // before skipping. If nothing was mounted, umount merely fails.
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
            QSKIP("no read-only bind mount possible here");
        }
    } else {
        QVERIFY(QDir(folder).removeRecursively());
    }
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    // Unmounted before the checks, since a failing one returns early and would leave the mount
    // behind.
    if (readOnly)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});

    const QString answer = outcome.content;
    QVERIFY2(answer.contains(QFileInfo(outcome.lastOutput).absolutePath()), qPrintable(answer));
    QCOMPARE(verdictOn(outcome.lastOutput, answer), QStringLiteral("导出失败！"));
    // The folder is found unusable before the converter is started at all.
    QVERIFY(fake.runs().isEmpty());
}

// The other side of forcing English: the converter's locale must still be a UTF-8 one, so that
// Chinese text in its arguments is drawn. No Chinese locale needs to be installed for this, so
// m_chinese is not asked.
void ConverterMessagesTest::chineseWatermarkTextIsDrawn()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    RealConverter real;
    ChineseUser user;
    JobRoot root;
    const QString source = Fixtures::makeImage(root.source(QStringLiteral("白.png")), 120, 60, Qt::white);
    ImageJobParameters job = jobFor(Step::TextWatermark, root, source, QString());
    job.text = QStringLiteral("水印");
    job.fontSize = QStringLiteral("40");
    job.gravity = QStringLiteral("center");
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.failed, 0);
    const QImage stamped(outcome.lastOutput);
    int ink = 0;
    // The source is plain white, so pixels darker than grey 100 come from the text. More than 100
    // of the 120 x 60 = 7,200 pixels must be dark; an output that cannot be loaded has no pixels
    // and fails too.
    for (int y = 0; y < stamped.height(); ++y)
        for (int x = 0; x < stamped.width(); ++x)
            ink += qGray(stamped.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY2(ink > 100, qPrintable(QString::number(ink)));
}

QTEST_MAIN(ConverterMessagesTest)
#include "tst_convertermessages.moc"
