// Draws every picture of the two programs: icons, backgrounds, the preset
// pictures of the text-to-image page and the frames of the loading animation.
//   drawpictures <resources folder> <frames folder>
// The frames are joined into q.gif by the draw-pictures script.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

const QColor blue(0x29, 0x82, 0xff);
const QColor lightBlue(0xe3, 0xef, 0xff);
const QColor navy(0x02, 0x0f, 0x47);
const QColor grey(136, 139, 155);
const QColor border(0xda, 0xe2, 0xeb);

// Both folders are set in main before any drawing starts; the drawing functions only read them.
QString resourceRoot;
QString frameRoot;
// Counts the files that could not be written. A failure does not stop the remaining pictures; main
// turns a count above zero into exit code 1.
int failures = 0;

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before shapes are drawn that
    // leave parts of it uncovered.
    image.fill(Qt::transparent);
    return image;
}

// A null format lets Qt choose the file type from the suffix of the name, and quality -1 means the
// default of that type.
void save(const QImage &image, const QString &relative, const char *format = nullptr, int quality = -1)
{
    const QString path = resourceRoot + "/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// A painter with round pens, antialiased, in a 100 x 100 coordinate space.
struct Pen
{
    QPainter p;
    // The painter stays active on the image as long as the Pen lives. The image must outlive it,
    // and no second painter may be opened on the same image meanwhile.
    explicit Pen(QImage &image)
        : p(&image)
    {
        p.setRenderHint(QPainter::Antialiasing);
        // Sizes are shares of the canvas: on a 60 x 60 image the factor is 0.6, so a stroke of
        // width 7 comes out 4.2 pixels wide. An image that is not square would stretch the shapes.
        p.scale(image.width() / 100.0, image.height() / 100.0);
    }
    void stroke(const QColor &color, double width)
    {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Clearing the brush keeps closed shapes as outlines; otherwise the colour of an earlier
        // fill would flood them.
        p.setBrush(Qt::NoBrush);
    }
    void fill(const QColor &color)
    {
        // Without an outline a filled shape covers exactly the size it is given, with no half pen
        // width added around it.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
};

// A framed landscape: the recurring "picture" sign.
void pictureSign(Pen &d, const QRectF &r, const QColor &color, double width)
{
    d.stroke(color, width);
    d.p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    // The ridge is an open path with all points given as shares of r. For the logo's r (22, 26, 56
    // x 48) it starts at (28.72, 65.36) and the first peak is at (44.4, 47.6).
    QPainterPath hills;
    hills.moveTo(r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.18);
    hills.lineTo(r.left() + r.width() * 0.40, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.60, r.top() + r.height() * 0.65);
    hills.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.55);
    hills.lineTo(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.18);
    d.p.drawPath(hills);
    // From here on the Pen fills without an outline, and it is left that way: a caller that draws
    // lines afterwards must call stroke again.
    d.fill(color);
    // The sun's radius comes from the width alone, so it stays a circle in a frame of other
    // proportions; a width of 56 gives 5.04.
    const double s = r.width() * 0.09;
    d.p.drawEllipse(QPointF(r.right() - r.width() * 0.27, r.top() + r.height() * 0.27), s, s);
}

void logo(QImage &image)
{
    Pen d(image);
    // The gradient runs in the 100 x 100 space, so the colours fall on the same spots at each logo
    // size.
    QLinearGradient g(0, 0, 100, 100);
    g.setColorAt(0, QColor(0x3d, 0x9b, 0xff));
    g.setColorAt(1, QColor(0x55, 0x4b, 0xf0));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(g);
    d.p.drawRoundedRect(QRectF(4, 4, 92, 92), 22, 22);
    pictureSign(d, QRectF(22, 26, 56, 48), Qt::white, 6);
    // Sparkle: the AI tools.
    d.fill(QColor(0xff, 0xd8, 0x4d));
    QPainterPath star;
    const QPointF c(76, 24);
    // Eight corners, 45 degrees apart, alternate between radius 12 and 4, which gives a star with
    // four points. Corner 0 is at (76, 12), corner 1 at about (78.8, 21.2) and corner 2 at (88,
    // 24).
    for (int i = 0; i < 8; ++i) {
        const double radius = (i % 2) ? 4.0 : 12.0;
        const double a = i * M_PI / 4;
        const QPointF pt(c.x() + radius * std::sin(a), c.y() - radius * std::cos(a));
        // The first corner opens the path; the others are joined to it by lines.
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    d.p.drawPath(star);
}

// Draws the shapes anew for the requested size instead of scaling a finished picture, so edges are
// antialiased for that size.
QImage logoImage(int size)
{
    QImage image = canvas(size, size);
    logo(image);
    return image;
}

// Opens its own painter, so no Pen may still be active on the image. inset is the distance of the
// line ends from the edges: 20 draws from (20, 20) to (80, 80), and the round caps reach half a
// pen width further.
void cross(QImage &image, const QColor &color, double width, double inset)
{
    Pen d(image);
    d.stroke(color, width);
    d.p.drawLine(QPointF(inset, inset), QPointF(100 - inset, 100 - inset));
    d.p.drawLine(QPointF(100 - inset, inset), QPointF(inset, 100 - inset));
}

// Like cross, it opens its own painter. The round caps lengthen the line: with width 9 it covers
// 7.5 to 92.5 instead of 12 to 88.
void dash(QImage &image, const QColor &color, double width)
{
    Pen d(image);
    d.stroke(color, width);
    d.p.drawLine(QPointF(12, 50), QPointF(88, 50));
}

void chevron(QImage &image, const QColor &color, bool up)
{
    Pen d(image);
    d.stroke(color, 10);
    // y grows downwards, so for an upward chevron the ends lie at 62 and the tip at 38.
    const double y1 = up ? 62 : 38, y2 = up ? 38 : 62;
    d.p.drawPolyline(QPolygonF({QPointF(26, y1), QPointF(50, y2), QPointF(74, y1)}));
}

// Draws with the caller's Pen, so the mark can go on top of a shape already painted. r bounds the
// corner points, not the stroke: (30, 35, 42 x 28) gives (30, 49), (45.96, 63) and (72, 35).
void checkMark(Pen &d, const QColor &color, double width, const QRectF &r)
{
    d.stroke(color, width);
    d.p.drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()),
                                QPointF(r.left() + r.width() * 0.38, r.bottom()),
                                QPointF(r.right(), r.top())}));
}

// Leaves the Pen stroking at width 6 with no brush; a caller that wants a solid shape next has to
// call fill.
void folder(Pen &d, const QColor &color)
{
    d.stroke(color, 6);
    QPainterPath path;
    path.moveTo(12, 78);
    path.lineTo(12, 24);
    path.lineTo(38, 24);
    path.lineTo(46, 33);
    path.lineTo(86, 33);
    path.lineTo(86, 78);
    path.closeSubpath();
    d.p.drawPath(path);
}

// Navigation and header icons: 60 x 60 line drawings in the accent blue.
void drawNavigation()
{
    {   // geshi: a page with two turning arrows
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        d.p.drawRoundedRect(QRectF(18, 10, 52, 66), 8, 8);
        // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. This arc
        // runs from the top (52, 44) to the left (30, 66), and the arrowhead below has its tip
        // beside the top end.
        d.p.drawArc(QRectF(30, 44, 44, 44), 90 * 16, 90 * 16);
        d.p.drawPolyline(QPolygonF({QPointF(46, 38), QPointF(54, 44), QPointF(46, 51)}));
        d.p.drawLine(QPointF(30, 28), QPointF(58, 28));
        save(im, "draw/icon/geshi.png");
    }
    {   // yasuo: four arrows pointing to the middle
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        const QPointF corners[] = {{14, 14}, {86, 14}, {14, 86}, {86, 86}};
        for (const QPointF &c : corners) {
            // Each tip lies on the line from its corner to the middle, at 30 percent of the
            // distance: the corner (14, 14) gives (39.2, 39.2).
            const QPointF tip(50 + (c.x() - 50) * 0.3, 50 + (c.y() - 50) * 0.3);
            d.p.drawLine(c, tip);
            // The signs point from the corner towards the middle, so subtracting them puts the
            // arrowhead's wings back on the corner's side. For (14, 14) both are 1 and the wings
            // end at (23.2, 39.2) and (39.2, 23.2).
            const double sx = c.x() < 50 ? 1 : -1, sy = c.y() < 50 ? 1 : -1;
            d.p.drawPolyline(QPolygonF({QPointF(tip.x() - 16 * sx, tip.y()), tip,
                                        QPointF(tip.x(), tip.y() - 16 * sy)}));
        }
        save(im, "draw/icon/yasuo.png");
    }
    {   // chicun: a frame with a diagonal double arrow
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        d.p.drawRoundedRect(QRectF(12, 12, 76, 76), 10, 10);
        d.p.drawLine(QPointF(32, 68), QPointF(68, 32));
        d.p.drawPolyline(QPolygonF({QPointF(50, 32), QPointF(68, 32), QPointF(68, 50)}));
        d.p.drawPolyline(QPolygonF({QPointF(32, 50), QPointF(32, 68), QPointF(50, 68)}));
        save(im, "draw/icon/chicun.png");
    }
    {   // meihua: a magic wand with sparkles
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 8);
        d.p.drawLine(QPointF(18, 84), QPointF(62, 40));
        d.stroke(blue, 6);
        // Each sparkle is a pair of crossing lines around a shared middle, here (68, 20).
        d.p.drawLine(QPointF(68, 10), QPointF(68, 30));
        d.p.drawLine(QPointF(58, 20), QPointF(78, 20));
        d.p.drawLine(QPointF(84, 42), QPointF(84, 56));
        d.p.drawLine(QPointF(77, 49), QPointF(91, 49));
        d.p.drawLine(QPointF(34, 16), QPointF(34, 28));
        d.p.drawLine(QPointF(28, 22), QPointF(40, 22));
        save(im, "draw/icon/meihua.png");
    }
    {   // shuiyin: a drop of ink
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        QPainterPath drop;
        drop.moveTo(50, 10);
        drop.cubicTo(64, 32, 78, 46, 78, 62);
        // arcTo takes whole degrees, unlike drawArc. It starts at (78, 62), just where the curve
        // before it ended, and the negative sweep goes clockwise through the bottom to (22, 62),
        // so no connecting line appears.
        drop.arcTo(QRectF(22, 34, 56, 56), 0, -180);
        drop.cubicTo(22, 46, 36, 32, 50, 10);
        d.p.drawPath(drop);
        // A highlight inside the drop: 70 degrees from just below the left side to the bottom.
        d.p.drawArc(QRectF(34, 50, 30, 30), 200 * 16, 70 * 16);
        save(im, "draw/icon/shuiyin.png");
    }
    {   // wentu2x: a letter T turning into a picture
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        d.p.drawLine(QPointF(10, 16), QPointF(42, 16));
        d.p.drawLine(QPointF(26, 16), QPointF(26, 50));
        pictureSign(d, QRectF(42, 44, 48, 42), blue, 6);
        save(im, "draw/icon/wentu2x.png");
    }
    {   // peiwen: a picture with lines of text under it
        QImage im = canvas(60, 60);
        Pen d(im);
        pictureSign(d, QRectF(12, 8, 76, 54), blue, 6);
        // pictureSign leaves the Pen without an outline, so the stroke has to be set again or the
        // lines below would not show.
        d.stroke(blue, 6);
        d.p.drawLine(QPointF(14, 76), QPointF(86, 76));
        d.p.drawLine(QPointF(14, 90), QPointF(60, 90));
        save(im, "draw/icon/peiwen.png");
    }
    {   // tp: picture header icon, shown as a background at its own size
        QImage im = canvas(30, 30);
        Pen d(im);
        pictureSign(d, QRectF(12, 18, 76, 64), blue, 7);
        save(im, "draw/icon/tp.png");
    }
    {   // lb: switch between list and tiles
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        // The tiles start at 14 and 54 and are 32 wide, which leaves a gap of 8 between them and a
        // margin of 14 on both sides.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                d.p.drawRoundedRect(QRectF(14 + c * 40, 14 + r * 40, 32, 32), 6, 6);
        save(im, "draw/icon/lb.png");
    }
    {   // yl: preview eye
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        QPainterPath eye;
        eye.moveTo(8, 50);
        // A quadratic curve reaches only halfway to its control point: with 4 and 96 the lids peak
        // at y 27 and 73.
        eye.quadTo(50, 4, 92, 50);
        eye.quadTo(50, 96, 8, 50);
        d.p.drawPath(eye);
        d.fill(blue);
        d.p.drawEllipse(QPointF(50, 50), 13, 13);
        save(im, "draw/icon/yl.png");
    }
    {   // sz: settings gear
        QImage im = canvas(60, 60);
        Pen d(im);
        d.fill(blue);
        QPainterPath gear;
        gear.addEllipse(QPointF(50, 50), 30, 30);
        for (int i = 0; i < 8; ++i) {
            QPainterPath tooth;
            // This tooth stands at the top and reaches from y 6 to 26. The disc begins at y 20, so
            // the overlap joins them firmly.
            tooth.addRoundedRect(QRectF(42, 6, 16, 20), 3, 3);
            QTransform t;
            // The steps act on a point in reverse order: the middle moves to the origin, the tooth
            // turns by i times 45 degrees, and the middle moves back.
            t.translate(50, 50);
            t.rotate(i * 45);
            t.translate(-50, -50);
            // Merging the outlines matters because a path fills by the odd-even rule: overlapping
            // shapes merely added to one path would leave holes where they cross.
            gear = gear.united(t.map(tooth));
        }
        QPainterPath hole;
        hole.addEllipse(QPointF(50, 50), 13, 13);
        // Subtracting the hole keeps the centre transparent instead of painting it in some
        // background colour.
        d.p.drawPath(gear.subtracted(hole));
        save(im, "draw/icon/sz.png");
    }
    {   // liebiao: record list
        QImage im = canvas(40, 40);
        Pen d(im);
        d.stroke(blue, 9);
        for (int i = 0; i < 3; ++i) {
            // A point drawn with a round pen is a dot as wide as the pen. The three rows lie at y
            // 24, 50 and 76.
            d.p.drawPoint(QPointF(16, 24 + i * 26));
            d.p.drawLine(QPointF(36, 24 + i * 26), QPointF(88, 24 + i * 26));
        }
        save(im, "draw/icon/liebiao.png");
    }
    {   // 刷新1x: refresh arrow
        QImage im = canvas(40, 40);
        Pen d(im);
        d.stroke(blue, 9);
        // The arc runs counterclockwise from 60 to 350 degrees, leaving a gap of 70 degrees at the
        // right; the arrowhead sits at its upper end.
        d.p.drawArc(QRectF(18, 18, 64, 64), 60 * 16, 290 * 16);
        d.p.drawPolyline(QPolygonF({QPointF(60, 10), QPointF(70, 24), QPointF(54, 30)}));
        save(im, QStringLiteral("draw/icon/刷新1x.png"));
    }
}

// Small controls: window buttons, arrows, check and radio indicators.
void drawControls()
{
    const QColor dark(0x5a, 0x5f, 0x73);
    {
        QImage im = canvas(28, 28);
        dash(im, dark, 9);
        save(im, "draw/icon/zuixaio.png");
    }
    {
        QImage im = canvas(28, 28);
        cross(im, dark, 9, 14);
        save(im, "draw/icon/guanbi.png");
    }
    {
        QImage im = canvas(40, 40);
        cross(im, QColor(0x88, 0x8b, 0x9b), 7, 24);
        save(im, "draw/icon/guanbibig.png");
    }
    {   // close of the picture view: a round button
        QImage im = canvas(40, 40);
        {
            // The inner scope ends this painter before cross opens its own on the same image.
            Pen d(im);
            // Alpha 110 of 255 makes the disc about 43 percent opaque, so the picture below shows
            // through.
            d.fill(QColor(0, 0, 0, 110));
            d.p.drawEllipse(QRectF(4, 4, 92, 92));
        }
        cross(im, Qt::white, 8, 32);
        save(im, "draw/icon/close.png");
    }
    {   // xiaocaidan: menu
        QImage im = canvas(28, 28);
        Pen d(im);
        d.stroke(dark, 9);
        for (int y : {22, 50, 78})
            d.p.drawLine(QPointF(12, y), QPointF(88, y));
        save(im, "draw/icon/xiaocaidan.png");
    }
    {
        QImage im = canvas(40, 40);
        chevron(im, navy, false);
        save(im, "draw/icon/xl.png");
    }
    {
        QImage im = canvas(40, 40);
        chevron(im, navy, true);
        save(im, "draw/icon/shang.png");
    }
    {   // w: an empty check box
        QImage im = canvas(50, 50);
        Pen d(im);
        // Pen and brush are set directly, since stroke would clear the white inside. Half the pen
        // width lies outside the rectangle, so the box covers 13 to 87, the same as the filled box
        // of xz.png.
        d.p.setPen(QPen(border, 6));
        d.p.setBrush(Qt::white);
        d.p.drawRoundedRect(QRectF(16, 16, 68, 68), 12, 12);
        save(im, "draw/icon/w.png");
    }
    {   // xz: a checked check box
        QImage im = canvas(50, 50);
        Pen d(im);
        d.fill(blue);
        d.p.drawRoundedRect(QRectF(13, 13, 74, 74), 12, 12);
        checkMark(d, Qt::white, 9, QRectF(30, 35, 42, 28));
        save(im, "draw/icon/xz.png");
    }
    {   // h: the chosen watermark position
        QImage im = canvas(28, 28);
        Pen d(im);
        d.fill(blue);
        // The square covers the whole canvas, with no transparent margin around it.
        d.p.drawRect(QRectF(0, 0, 100, 100));
        checkMark(d, Qt::white, 14, QRectF(22, 30, 56, 38));
        save(im, "draw/icon/h.png");
    }
}

// Folder, file-row and bottom-bar icons.
void drawActions()
{
    {   // sl: choose another output folder
        QImage im = canvas(60, 60);
        Pen d(im);
        folder(d, blue);
        d.stroke(blue, 6);
        d.p.drawLine(QPointF(36, 56), QPointF(62, 56));
        d.p.drawPolyline(QPolygonF({QPointF(54, 48), QPointF(62, 56), QPointF(54, 64)}));
        save(im, "draw/icon/sl.png");
    }
    {   // dk: open a folder
        QImage im = canvas(60, 60);
        Pen d(im);
        folder(d, blue);
        // folder left only an outline pen; the front flap needs a brush to be solid.
        d.fill(blue);
        d.p.drawPolygon(QPolygonF({QPointF(12, 78), QPointF(24, 46), QPointF(96, 46), QPointF(86, 78)}));
        save(im, "draw/icon/dk.png");
    }
    {   // fx: export one file
        QImage im = canvas(60, 60);
        Pen d(im);
        d.stroke(blue, 7);
        // The frame stays open at the upper right, where the arrow leaves it.
        d.p.drawPolyline(QPolygonF({QPointF(40, 18), QPointF(18, 18), QPointF(18, 82),
                                    QPointF(82, 82), QPointF(82, 60)}));
        d.p.drawLine(QPointF(44, 56), QPointF(82, 18));
        d.p.drawPolyline(QPolygonF({QPointF(58, 18), QPointF(82, 18), QPointF(82, 42)}));
        save(im, "draw/icon/fx.png");
    }
    {   // sc: remove one file
        QImage im = canvas(60, 60);
        Pen d(im);
        const QColor red(0xf5, 0x5a, 0x4e);
        d.stroke(red, 7);
        d.p.drawLine(QPointF(14, 26), QPointF(86, 26));
        d.p.drawPolyline(QPolygonF({QPointF(38, 26), QPointF(40, 14), QPointF(60, 14), QPointF(62, 26)}));
        d.p.drawPolyline(QPolygonF({QPointF(24, 26), QPointF(28, 86), QPointF(72, 86), QPointF(76, 26)}));
        d.p.drawLine(QPointF(42, 42), QPointF(42, 70));
        d.p.drawLine(QPointF(58, 42), QPointF(58, 70));
        save(im, "draw/icon/sc.png");
    }
    {   // gw: web site globe
        QImage im = canvas(50, 50);
        Pen d(im);
        d.stroke(grey, 6);
        d.p.drawEllipse(QPointF(50, 50), 38, 38);
        d.p.drawEllipse(QPointF(50, 50), 16, 38);
        // The lines end on the circle: 12 above or below the middle, a circle of radius 38 is
        // about 36 wide to each side, so they run from 14 to 86.
        d.p.drawLine(QPointF(14, 38), QPointF(86, 38));
        d.p.drawLine(QPointF(14, 62), QPointF(86, 62));
        save(im, "draw/icon/gw.png");
    }
    {   // kf: customer service headset
        QImage im = canvas(50, 50);
        Pen d(im);
        d.stroke(grey, 7);
        // Half a turn from zero degrees is the upper half of the ellipse. Its ends at y 48
        // disappear under the ear pads, which start at y 44.
        d.p.drawArc(QRectF(16, 12, 68, 72), 0, 180 * 16);
        d.fill(grey);
        d.p.drawRoundedRect(QRectF(10, 44, 18, 30), 6, 6);
        d.p.drawRoundedRect(QRectF(72, 44, 18, 30), 6, 6);
        d.stroke(grey, 6);
        // The last quarter runs from the bottom (61, 88), next to the microphone, up to (82, 69)
        // inside the right ear pad.
        d.p.drawArc(QRectF(40, 50, 42, 38), 270 * 16, 90 * 16);
        d.fill(grey);
        d.p.drawEllipse(QPointF(52, 88), 7, 6);
        save(im, "draw/icon/kf.png");
    }
    {   // yxz: installed version badge
        QImage im = canvas(50, 50);
        Pen d(im);
        d.stroke(grey, 6);
        d.p.drawEllipse(QPointF(50, 50), 38, 38);
        checkMark(d, grey, 8, QRectF(30, 36, 42, 28));
        save(im, "draw/icon/yxz.png");
    }
    {   // cg: export done
        QImage im = canvas(200, 200);
        Pen d(im);
        d.fill(QColor(0x2b, 0xc0, 0x6a));
        d.p.drawEllipse(QPointF(50, 50), 44, 44);
        checkMark(d, Qt::white, 9, QRectF(28, 34, 46, 30));
        save(im, "draw/icon/cg.png");
    }
    {   // denglu: nobody logged in
        QImage im = canvas(60, 60);
        Pen d(im);
        d.fill(lightBlue);
        d.p.drawEllipse(QPointF(50, 50), 48, 48);
        d.fill(blue);
        d.p.drawEllipse(QPointF(50, 38), 17, 17);
        QPainterPath body;
        // The shoulders reach down to y 110, past the disc's edge at 98, so they are cut to the
        // disc before drawing.
        body.addEllipse(QRectF(20, 60, 60, 50));
        QPainterPath round;
        round.addEllipse(QPointF(50, 50), 48, 48);
        d.p.drawPath(body.intersected(round));
        save(im, "draw/icon/denglu.png");
    }
    {   // 微信1x: chat sign of the QR login
        QImage im = canvas(48, 48);
        Pen d(im);
        d.fill(QColor(0x28, 0xc4, 0x45));
        d.p.drawRoundedRect(QRectF(2, 2, 96, 96), 22, 22);
        d.fill(Qt::white);
        d.p.drawEllipse(QRectF(14, 20, 48, 38));
        d.p.drawPolygon(QPolygonF({QPointF(22, 50), QPointF(20, 66), QPointF(34, 56)}));
        // The second bubble gets an outline in the background green, which sets it apart from the
        // white one it overlaps.
        d.p.setPen(QPen(QColor(0x28, 0xc4, 0x45), 4));
        d.p.setBrush(QColor(0xf2, 0xfb, 0xf4));
        d.p.drawEllipse(QRectF(42, 40, 44, 34));
        save(im, QStringLiteral("draw/icon/微信1x.png"));
    }
}

// Larger pictures: the empty-list picture and the login header.
void drawBackgrounds()
{
    {   // tianjia: drop or add pictures here, shown as a background at its own size
        QImage im = canvas(480, 480);
        Pen d(im);
        // The gradient's radius of 40 is larger than the disc's 36, so the disc's edge shows the
        // blend at 90 percent rather than the end colour.
        QRadialGradient glow(QPointF(50, 48), 40);
        glow.setColorAt(0, QColor(0xe3, 0xef, 0xff));
        glow.setColorAt(1, QColor(0xf4, 0xf8, 0xff));
        d.p.setPen(Qt::NoPen);
        d.p.setBrush(glow);
        d.p.drawEllipse(QPointF(50, 48), 36, 36);
        // pictureSign draws its frame without a fill, so the white page has to be painted under it
        // first or the glow would show through.
        d.fill(Qt::white);
        d.p.drawRoundedRect(QRectF(27, 30, 42, 34), 4, 4);
        pictureSign(d, QRectF(27, 30, 42, 34), QColor(0x9c, 0xc4, 0xff), 1.6);
        // The add badge.
        d.fill(blue);
        d.p.drawEllipse(QPointF(66, 62), 10, 10);
        d.stroke(Qt::white, 2.2);
        d.p.drawLine(QPointF(66, 57), QPointF(66, 67));
        d.p.drawLine(QPointF(61, 62), QPointF(71, 62));
        // Dashed drop zone.
        QPen dashed(QColor(0xb7, 0xd2, 0xff), 0.6, Qt::DashLine, Qt::RoundCap);
        // Dash lengths count in pen widths: at width 0.6 the dashes are 3.6 units and the gaps
        // 2.4, and the round caps take another 0.6 from each gap.
        dashed.setDashPattern({6, 4});
        d.p.setPen(dashed);
        d.p.setBrush(Qt::NoBrush);
        d.p.drawRoundedRect(QRectF(4, 4, 92, 92), 6, 6);
        save(im, "draw/icon/tianjia.png");
    }
    {   // tou: header of the login dialog
        QImage im(802, 400, QImage::Format_ARGB32_Premultiplied);
        // This picture is not square, so it is painted in pixels; the scaling in Pen would turn
        // circles into ellipses.
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 802, 400);
        g.setColorAt(0, QColor(0x1f, 0x6f, 0xf0));
        g.setColorAt(1, QColor(0x5c, 0x9d, 0xff));
        // The opaque gradient covers all pixels, so the image needs no clearing beforehand.
        p.fillRect(im.rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        // This circle passes the right and top edges, and the next one the left and bottom; the
        // image clips them.
        p.drawEllipse(QPointF(690, 80), 190, 190);
        p.drawEllipse(QPointF(120, 420), 220, 160);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QPointF(560, 330), 90, 90);
        // A big picture sign in the middle.
        p.translate(301, 80);
        // The 100 x 100 sign becomes 200 x 240 pixels, from (301, 80) to (501, 320), which puts
        // its middle at the header's middle. The pen is stretched along with it.
        p.scale(2.0, 2.4);
        QPen pen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The faint brush tints only the frame; drawPolyline does not fill the hills.
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(QRectF(6, 6, 88, 88), 12, 12);
        p.drawPolyline(QPolygonF({QPointF(18, 80), QPointF(42, 46), QPointF(60, 66), QPointF(70, 56), QPointF(84, 80)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(68, 30), 8, 8);
        p.end();
        save(im, "draw/icon/tou.png");
    }
}

// Preset pictures of the text-to-image page: eight cartoon boys.
void drawPresets()
{
    // The three colour tables are read with the same index, so each must have an entry for all
    // eight pictures of the loop.
    const QColor backgrounds[] = {{0xff, 0xe0, 0xb2}, {0xc8, 0xe6, 0xff}, {0xd7, 0xf5, 0xd0}, {0xf8, 0xd0, 0xe6},
                                  {0xe6, 0xdc, 0xff}, {0xff, 0xf3, 0xb0}, {0xc9, 0xf2, 0xee}, {0xff, 0xd6, 0xc9}};
    const QColor hair[] = {{0x3b, 0x2a, 0x20}, {0x1d, 0x1d, 0x24}, {0x8a, 0x55, 0x2b}, {0x2f, 0x2f, 0x3a},
                           {0xb0, 0x6a, 0x2e}, {0x46, 0x32, 0x28}, {0x24, 0x24, 0x2c}, {0x6b, 0x3e, 0x24}};
    const QColor shirts[] = {{0x29, 0x82, 0xff}, {0xf5, 0x5a, 0x4e}, {0x2b, 0xc0, 0x6a}, {0xff, 0xa7, 0x26},
                             {0x8e, 0x5c, 0xf0}, {0x00, 0xa6, 0xb4}, {0xe9, 0x4f, 0x9b}, {0x3d, 0x5a, 0xfe}};
    const QColor skin(0xff, 0xdc, 0xbf);
    for (int i = 0; i < 8; ++i) {
        // JPEG holds no transparency, so the picture has an opaque format and a solid background.
        QImage im(256, 256, QImage::Format_RGB32);
        im.fill(backgrounds[i]);
        Pen d(im);
        d.fill(shirts[i]);
        // Parts are painted from back to front: shirt, neck, head, ears, hair and face. The
        // shirt's ellipse runs past the bottom edge, so only the shoulders show.
        d.p.drawEllipse(QRectF(18, 78, 64, 50));
        d.fill(skin);
        d.p.drawRect(QRectF(44, 62, 12, 16));
        d.p.drawEllipse(QRectF(27, 26, 46, 46));
        d.p.drawEllipse(QRectF(23, 44, 8, 10));
        d.p.drawEllipse(QRectF(69, 44, 8, 10));
        d.fill(hair[i]);
        QPainterPath cap;
        cap.moveTo(26, 46);
        cap.cubicTo(22, 18, 78, 14, 74, 46);
        // The index bends the fringe: the first control height is 30, 33 or 36 and the second 28
        // or 32. The pairs repeat after six pictures, so the last two differ from the first two
        // only in colours.
        cap.cubicTo(66, 30 + (i % 3) * 3, 40, 28 + (i % 2) * 4, 26, 46);
        d.p.drawPath(cap);
        d.fill(QColor(0x33, 0x2b, 0x2b));
        d.p.drawEllipse(QPointF(41, 49), 2.6, 3.2);
        d.p.drawEllipse(QPointF(59, 49), 2.6, 3.2);
        d.fill(QColor(0xff, 0x9e, 0x9e, 120));
        d.p.drawEllipse(QPointF(35, 57), 4, 2.5);
        d.p.drawEllipse(QPointF(65, 57), 4, 2.5);
        d.stroke(QColor(0xb3, 0x4a, 0x3a), 2);
        // From 200 to 340 degrees is the lower part of the ellipse, which makes a smile.
        d.p.drawArc(QRectF(43, 52, 14, 10), 200 * 16, 140 * 16);
        // The pictures are named 151.jpeg to 158.jpeg.
        save(im, QString("draw/icon/%1.jpeg").arg(151 + i), "JPEG", 92);
    }
}

// Frames of the loading animation: a turning arc.
void drawLoadingFrames()
{
    // The frames go to their own folder rather than below resourceRoot, so they bypass save and
    // create the folder and count failures here.
    QDir().mkpath(frameRoot);
    for (int i = 0; i < 12; ++i) {
        QImage im(82, 82, QImage::Format_ARGB32_Premultiplied);
        im.fill(Qt::white);
        Pen d(im);
        d.stroke(lightBlue, 10);
        d.p.drawEllipse(QPointF(50, 50), 34, 34);
        d.stroke(blue, 10);
        // The negative start turns the arc clockwise by 30 degrees a frame. Twelve frames make a
        // full turn, so the last one leads into the first without a jump.
        d.p.drawArc(QRectF(16, 16, 68, 68), -i * 30 * 16, 100 * 16);
        // The number is padded to two digits, frame00 to frame11, so sorting by name keeps the
        // frames in order.
        const QString path = QString("%1/frame%2.png").arg(frameRoot).arg(i, 2, 10, QChar('0'));
        if (!im.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
}

// The updater's pictures.
void drawUpdater()
{
    save(logoImage(64), "icon/icon/xiaologo.png");
    const QColor dark(0x33, 0x33, 0x33);
    {
        QImage im = canvas(32, 32);
        dash(im, dark, 7);
        save(im, "icon/icon/min-1.png");
    }
    {
        QImage im = canvas(32, 32);
        Pen d(im);
        d.stroke(dark, 7);
        d.p.drawRect(QRectF(20, 20, 60, 60));
        save(im, "icon/icon/max-1.png");
    }
    {
        QImage im = canvas(32, 32);
        Pen d(im);
        d.stroke(dark, 7);
        d.p.drawRect(QRectF(16, 32, 52, 52));
        // Only the top and right sides of the rear window are drawn, as the front one hides the
        // rest.
        d.p.drawPolyline(QPolygonF({QPointF(32, 16), QPointF(84, 16), QPointF(84, 68)}));
        save(im, "icon/icon/restore-1.png");
    }
    {
        QImage im = canvas(32, 32);
        cross(im, dark, 7, 20);
        save(im, "icon/icon/close-1.png");
    }
    {   // bjaz: the update window, light with a rising arrow on the right
        QImage im(760, 460, QImage::Format_ARGB32_Premultiplied);
        // The panel's rounded corners leave pixels uncovered, and these must be transparent.
        im.fill(Qt::transparent);
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, 460);
        g.setColorAt(0, QColor(0xf7, 0xfb, 0xff));
        g.setColorAt(1, QColor(0xdc, 0xea, 0xff));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, 760, 460), 12, 12);
        p.setBrush(QColor(0x29, 0x82, 0xff, 26));
        p.drawEllipse(QPointF(600, 220), 170, 170);
        // The smaller circle lies over the larger one, so the tint grows stronger towards the
        // arrow.
        p.setBrush(QColor(0x29, 0x82, 0xff, 40));
        p.drawEllipse(QPointF(600, 220), 110, 110);
        QLinearGradient arrowFill(600, 120, 600, 320);
        arrowFill.setColorAt(0, QColor(0x99, 0xff, 0xff));
        arrowFill.setColorAt(1, QColor(0x29, 0x82, 0xff));
        p.setBrush(arrowFill);
        p.drawPolygon(QPolygonF({QPointF(600, 130), QPointF(670, 210), QPointF(628, 210), QPointF(628, 310),
                                 QPointF(572, 310), QPointF(572, 210), QPointF(530, 210)}));
        p.end();
        save(im, "icon/icon/bjaz.png");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt removes the options it knows from argc and argv, so the check below counts only what is
    // left.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: drawpictures <resources folder> <frames folder>\n");
        return 2;
    }
    resourceRoot = QString::fromLocal8Bit(argv[1]);
    frameRoot = QString::fromLocal8Bit(argv[2]);

    // The drawing steps write separate files and can run in any order, but only after both folders
    // are set.
    save(logoImage(256), "draw/icon/logo.png");
    {
        // The small logo: an icon file with a 64 px picture.
        save(logoImage(64), "draw/icon/xiaologo.ico", "ICO");
    }
    drawNavigation();
    drawControls();
    drawActions();
    drawBackgrounds();
    drawPresets();
    drawLoadingFrames();
    drawUpdater();
    // Exit code 0 means all pictures were written, 1 that at least one failed, and 2 above that
    // the arguments were wrong.
    return failures == 0 ? 0 : 1;
}
