/*
 * Holds pictures to the converter's own pixel limits, judged by their header size before anything
 * is decoded. system() runs the converter's resource listing through parse() once and keeps the
 * answer for the life of the process, and allows() tests a size against it. fitsPixelLimits() and
 * loadWithinPixelLimits() put a picture's header size to that test.
 */
#include "pixellimits.h"

#include "converterenvironment.h"
#include "converterpath.h"
#include "picturefile.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace {

// "16KP" -> 16000, "128MP" -> 128000000, "unlimited" or anything else -> -1.
qint64 parseAmount(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([KMGTPE]?)P$"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    const QString units = QStringLiteral("KMGTPE");
    if (!unit.isEmpty()) {
        // One factor of 1000 for each place up to the unit's: M has index 1, so the loop runs
        // twice and 128 becomes 128000000.
        for (int i = 0; i <= units.indexOf(unit); ++i)
            value *= 1000.0;
    }
    // Checked before the cast, as a double beyond the range of qint64 has no defined result there.
    // parse() skips the -1 and leaves the field as it was.
    return value >= 9.0e18 ? -1 : static_cast<qint64>(value);
}

}

PixelLimits PixelLimits::parse(const QString &listing)
{
    PixelLimits limits;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString valueText = line.mid(colon + 1).trimmed();
        qint64 *field = nullptr;
        if (key == QLatin1String("Width"))
            field = &limits.width;
        else if (key == QLatin1String("Height"))
            field = &limits.height;
        else if (key == QLatin1String("Area"))
            field = &limits.area;
        if (!field)
            continue;
        // Handled apart from parseAmount(), whose -1 also stands for malformed text. Here -1
        // switches the limit off, because allows() tests only limits above 0.
        if (valueText == QLatin1String("unlimited")) {
            *field = -1;
            continue;
        }
        const qint64 amount = parseAmount(valueText);
        if (amount > 0)
            *field = amount;
    }
    return limits;
}

PixelLimits PixelLimits::system()
{
    static QMutex mutex;
    static bool known = false;
    static PixelLimits limits;
    // Held while the converter runs, so threads that arrive meanwhile wait for the one answer.
    QMutexLocker lock(&mutex);
    if (!known) {
        QProcess process;
        process.setProcessEnvironment(Platform::converterEnvironment());
        process.start(Platform::defaultConverterPath(), {QStringLiteral("-list"), QStringLiteral("resource")});
        process.closeWriteChannel();
        if (process.waitForStarted(10000) && process.waitForFinished(10000)
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            limits = parse(QString::fromLocal8Bit(process.readAllStandardOutput()));
        // Set after a failed run too: the defaults then stay, and no later call waits for the
        // converter again.
        known = true;
    }
    return limits;
}

bool PixelLimits::allows(const QSize &size) const
{
    if (!size.isValid())
        return true;
    const qint64 w = size.width();
    const qint64 h = size.height();
    if (width > 0 && w > width)
        return false;
    if (height > 0 && h > height)
        return false;
    // Both factors are 64-bit, so the product of two int sides cannot overflow. A 16000 x 16000
    // picture passes both default side limits, but its 256000000 pixels exceed the default area.
    if (area > 0 && w * h > area)
        return false;
    return true;
}

QSize uprightSize(const QString &path)
{
    return PictureFile(path).size();
}

bool fitsPixelLimits(const QString &path)
{
    PictureFile picture(path);
    return picture.isOpen() && PixelLimits::system().allows(picture.size());
}

QImage loadWithinPixelLimits(const QString &path)
{
    PictureFile picture(path);
    if (!PixelLimits::system().allows(picture.size()))
        return QImage();
    return picture.read();
}
