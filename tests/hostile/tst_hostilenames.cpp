// Names that mean something to ImageMagick ("*", "?", "[...]", "~", a leading "-", "@",
// "%", a newline) through every step with the real converter: each picture is processed
// as itself, nothing else is read or touched, and the reported output is a whole picture.
#include "converterpath.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "hostilejobs.h"
#include "orientedpictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {
const QColor kOwn(30, 190, 60);      // the picture the job is given
const QColor kDecoy(220, 30, 30);    // pictures its name would match as a pattern
const QColor kPicture(20, 40, 230);  // the watermark picture

// Names the pattern forms would reach if the converter expanded them.
const QStringList kDecoys{QStringLiteral("a.png"), QStringLiteral("ab.png"), QStringLiteral("x.png"),
                          QStringLiteral("a1.png"), QStringLiteral("x1.png")};

QString withSuffix(const QString &name, const QString &suffix)
{
    return name.left(name.lastIndexOf(QLatin1Char('.')) + 1) + suffix;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

class HostileNamesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachPictureProcessedAsItself_data();
    void eachPictureProcessedAsItself();
    void missingPatternSourceFailsEverywhere_data();
    void missingPatternSourceFailsEverywhere();
    void turnedPhotoWithPatternNameComesOutUpright_data();
    void turnedPhotoWithPatternNameComesOutUpright();
};

void HostileNamesTest::initTestCase()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
}

void HostileNamesTest::eachPictureProcessedAsItself_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("name");
    const QStringList names{QStringLiteral("*.png"),   QStringLiteral("a?.png"), QStringLiteral("[x].png"),
                            QStringLiteral("a[1].png"), QStringLiteral("~x.png"), QStringLiteral("-x.png"),
                            QStringLiteral("@x.png"),   QStringLiteral("50%off.png"),
                            QStringLiteral("new\nline.png"), QStringLiteral("x[0].png")};
    for (Step step : everyStep()) {
        for (const QString &name : names) {
            QString label = name;
            label.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            QTest::addRow("%s, %s", stepLabel(step), qPrintable(label)) << step << name;
        }
    }
}

void HostileNamesTest::eachPictureProcessedAsItself()
{
    QFETCH(Step, step);
    QFETCH(QString, name);
    RealConverter real;
    JobRoot root;
    // Compression reads a JPEG with the converter itself; other formats go through a work copy.
    const QString suffix = step == Step::Compress ? QStringLiteral("jpg") : QStringLiteral("png");
    const QString source = Fixtures::makeImage(root.source(withSuffix(name, suffix)), 40, 30, kOwn);
    QVERIFY(!source.isEmpty());
    QMap<QString, QByteArray> before;
    for (const QString &decoy : kDecoys)
        before.insert(decoy, fileBytes(Fixtures::makeImage(root.source(withSuffix(decoy, suffix)), 40, 30, kDecoy)));
    before.insert(source, fileBytes(source));
    // The watermark picture has a hostile name of its own.
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("-[p]*@.png")), 4, 4, kPicture);

    TestablePush push;
    push.setParameters(jobFor(step, root, source, picture));
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.num, 1);
    QCOMPARE(outcome.failed, 0);

    const QString output = outcome.lastOutput;
    const QFileInfo info(output);
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(output));
    QVERIFY2(info.fileName().startsWith(name.left(name.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('_')),
             qPrintable(info.fileName()));
    // The only file in its folder: no other output was written over, nothing was left beside it.
    QCOMPARE(filesIn(info.absolutePath()), QStringList{info.fileName()});
    if (step == Step::FormatPdf) {
        QCOMPARE(fileBytes(output).left(5), QByteArray("%PDF-"));
    } else {
        const QImage image(output);
        QVERIFY2(!image.isNull(), qPrintable(output));
        QVERIFY2(nearColour(centreColour(image), kOwn), qPrintable(centreColour(image).name()));
        if (step == Step::Size)
            QCOMPARE(image.size(), QSize(60, 80));
    }
    // Sources untouched, and no file appeared among them.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString path = it.key().contains(QLatin1Char('/')) ? it.key() : root.source(withSuffix(it.key(), suffix));
        QCOMPARE(fileBytes(path), it.value());
    }
    QCOMPARE(filesIn(root.sourceFolder()).size(), kDecoys.size() + 2);
}

void HostileNamesTest::missingPatternSourceFailsEverywhere_data()
{
    QTest::addColumn<Step>("step");
    for (Step step : everyStep())
        QTest::addRow("%s", stepLabel(step)) << step;
}

void HostileNamesTest::missingPatternSourceFailsEverywhere()
{
    QFETCH(Step, step);
    RealConverter real;
    JobRoot root;
    const QString suffix = step == Step::Compress ? QStringLiteral("jpg") : QStringLiteral("png");
    // "src/*.png" is not there; "src/a.png" is, and must not stand in for it.
    QVERIFY(!Fixtures::makeImage(root.source(QStringLiteral("a.") + suffix), 40, 30, kDecoy).isEmpty());
    const QString missing = root.source(QStringLiteral("*.") + suffix);
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("p.png")), 4, 4, kPicture);

    TestablePush push;
    push.setParameters(jobFor(step, root, missing, picture));
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.failed, 1);
    QVERIFY(!QFileInfo::exists(outcome.lastOutput));
    QCOMPARE(filesIn(QFileInfo(outcome.lastOutput).absolutePath()), QStringList());
}

void HostileNamesTest::turnedPhotoWithPatternNameComesOutUpright_data()
{
    QTest::addColumn<Step>("step");
    for (Step step : everyStep())
        QTest::addRow("%s", stepLabel(step)) << step;
}

void HostileNamesTest::turnedPhotoWithPatternNameComesOutUpright()
{
    // Stored 40 x 30, tagged to show turned clockwise: 30 x 40. Its own colour on top as
    // it shows, the decoy's colour below; a pattern name and a leading "-" besides.
    QFETCH(Step, step);
    RealConverter real;
    JobRoot root;
    QImage stored(40, 30, QImage::Format_RGB32);
    stored.fill(kDecoy);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            stored.setPixelColor(x, y, kOwn);
    const QString source = OrientedPictures::writeTaggedJpeg(root.source(QStringLiteral("-[x]*@%d.jpg")), stored, 6);
    QVERIFY(!source.isEmpty());
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("p.png")), 4, 4, kPicture);

    TestablePush push;
    push.setParameters(jobFor(step, root, source, picture));
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.failed, 0);
    QVERIFY(OrientedPictures::orientationTag(outcome.lastOutput) <= 1);
    if (step == Step::FormatPdf)
        return;
    const QImage image = OrientedPictures::storedPixels(outcome.lastOutput);
    // The size step doubles it and turns it a quarter further: kOwn then lies on the right.
    const bool sized = step == Step::Size;
    QCOMPARE(image.size(), sized ? QSize(80, 60) : QSize(30, 40));
    const QPoint own = sized ? QPoint(image.width() - 8, image.height() / 2) : QPoint(image.width() / 2, 8);
    const QPoint decoy = sized ? QPoint(8, image.height() / 2) : QPoint(image.width() / 2, image.height() - 8);
    QVERIFY2(nearColour(image.pixelColor(own), kOwn), qPrintable(image.pixelColor(own).name()));
    QVERIFY2(nearColour(image.pixelColor(decoy), kDecoy), qPrintable(image.pixelColor(decoy).name()));
}

QTEST_GUILESS_MAIN(HostileNamesTest)
#include "tst_hostilenames.moc"
