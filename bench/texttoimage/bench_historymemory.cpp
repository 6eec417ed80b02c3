// Peak memory of the text-to-image history while it is reloaded again and again. Six
// history entries each name a picture of 11000 x 11000 pixels (121 MP). The page loads
// them once and rests; then come twelve quick presses, each clearing the tiles and
// starting a loader as a send or a login change does through the main window. The
// figure: how far the peak rises over the resting memory, against the memory of one
// decode (the picture's bytes and its pixels). The brand stamp runs through the fake
// converter (a copy), so the tiles are full-size JPEGs too; ImageMagick in a process of
// its own is not measured.
#include "fakeconverter.h"
#include "generationhistory.h"
#include "generationstandin.h"
#include "peakmemory.h"
#include "programfolder.h"
#include "standinlogin.h"
#include "wordtoimage.h"
#include "wordtoimageinit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int kSide = 11000;
constexpr int kEntries = 6;
constexpr int kPresses = 12;
constexpr int kPressGapMs = 150;
constexpr int kLoadTimeoutMs = 600000;
const QString kPicturePath = QStringLiteral("/static/avatar.png");
const char kMakePicture[] = "--make-picture";

// Run in a child process, so its own decode-sized image never counts here.
int makePicture(const QString &path)
{
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kSide, kSide);
    gradient.setColorAt(0, QColor(30, 90, 200));
    gradient.setColorAt(1, QColor(240, 200, 60));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    return picture.save(path, "PNG") ? 0 : 1;
}

void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every loader finished and its tiles in, within the time-out.
bool waitForLoaded(WordToImage &page)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kLoadTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (page.findChildren<WordToImageInit *>().isEmpty() && page.m_tiles.size() == kEntries) {
            runEventsFor(300);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page.m_tiles.size() == kEntries;
        }
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], kMakePicture) == 0)
        return makePicture(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir work;
    // The page makes its export folder on the Desktop: a home of the run's own.
    qputenv("HOME", QFile::encodeName(work.filePath(QStringLiteral("home"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VAROTESK_BIN_DIR", VAROTESK_BIN_DIR);
    qputenv("VAROTESK_FAKE_CONVERT", VAROTESK_FAKE_CONVERT);
    QApplication app(argc, argv);
    Platform::setProgramFolder(work.filePath(QStringLiteral("program")));
    QDir().mkpath(work.filePath(QStringLiteral("program/image")));
    FakeConverter converter;

    const QString picture = work.filePath(QStringLiteral("large.png"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMakePicture), picture}) != 0) {
        printf("could not make the %dx%d picture\n", kSide, kSide);
        return 1;
    }
    QFile pictureFile(picture);
    if (!pictureFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray png = pictureFile.readAll();
    pictureFile.close();

    GenerationStandIn standIn;
    if (!standIn.start()) {
        printf("stand-in services did not start: %s\n", qPrintable(standIn.error()));
        return 1;
    }
    const int uid = 31;
    const QString token = loginOnStandIn(standIn.services(), uid);
    if (token.isEmpty()
        || !standIn.services().answer(kPicturePath, 200, png, "image/png", kEntries * (kPresses + 2))) {
        printf("the stand-in does not serve the picture\n");
        return 1;
    }
    QJsonObject history;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 1; i <= kEntries; ++i)
        history.insert(now.addSecs(-60 * i).toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")), standIn.base() + kPicturePath);
    QFile historyFile(GenerationHistory::pathForUser(uid));
    if (!historyFile.open(QIODevice::WriteOnly) || historyFile.write(QJsonDocument(history).toJson()) <= 0)
        return 1;
    historyFile.close();

    WordToImage page;
    page.m_token = token.toStdString();
    page.m_uid = uid;
    page.clearResultTiles();
    page.startHistoryLoad();
    if (!waitForLoaded(page)) {
        printf("the first load did not show %d pictures\n", kEntries);
        return 1;
    }

    // One decode holds the picture's bytes as they came and its pixels (RGB32).
    const double oneDecodeMb = (double(kSide) * kSide * 4 + png.size()) / (1024 * 1024);
    bool loaded = false;
    const double restingMb = PeakMemory::statusKilobytes("VmRSS:") / 1024.0;
    const qint64 riseKb = PeakMemory::growthKilobytes([&] {
        for (int press = 0; press < kPresses; ++press) {
            page.clearResultTiles();
            page.startHistoryLoad();
            runEventsFor(kPressGapMs);
        }
        loaded = waitForLoaded(page);
    });
    if (!loaded) {
        printf("the presses did not end with %d pictures\n", kEntries);
        return 1;
    }
    if (riseKb < 0) {
        printf("the peak cannot be reset here (/proc/self/clear_refs)\n");
        return 1;
    }
    const double riseMb = riseKb / 1024.0;
    printf("history of %d pictures of %dx%d (%d MP), %d presses %d ms apart: resting %.1f MB, peak %.1f MB, "
           "rise %.1f MB; one decode (bytes and pixels) %.1f MB (goal: rise <= one decode)\n",
           kEntries, kSide, kSide, kSide * kSide / 1000000, kPresses, kPressGapMs, restingMb, restingMb + riseMb,
           riseMb, oneDecodeMb);
    return riseMb <= oneDecodeMb ? 0 : 2;
}
