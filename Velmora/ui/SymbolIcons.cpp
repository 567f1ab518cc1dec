/*
 * Turns symbol names into pictures, either from the desktop icon theme or drawn here with
 * QPainter. A static table gives each name an aspect ratio, theme icon names in order of
 * preference and a draw function that works in unit coordinates on a Canvas. image() finds the
 * entry, makes a transparent bitmap, asks the theme first unless a variable level is given, and
 * otherwise runs the draw function inside a box inset for the stroke. icon() hands out a lazy
 * engine that goes through the same theme lookup and falls back to image() on first use. Theme
 * answers are kept in one locked process-wide cache, and one switch turns theme icons off for both
 * ways.
 */
#include "Velmora/ui/SymbolIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

// What a drawing gets: the glyph's box in points, the stroke width of a medium weight, the colour
// and the variable level (absent: everything lit).
struct Canvas {
    // A reference, so a copied Canvas still paints through the same painter: a pen, brush or
    // composition mode set through one copy is seen by the other.
    QPainter &p;
    // The unit square of the draw functions maps onto this box. image() has already inset it by
    // half a stroke, so a line drawn on its very edge still fits the bitmap.
    QRectF box;
    // In points, not in box units, so a line has the same thickness in wide and in narrow glyphs
    // of the same height.
    qreal stroke;
    QColor color;
    // Absent and 0 are different: without a value each part is drawn at full strength, while 0
    // dims each part that asks level() with an index of 1 or more.
    std::optional<double> variable;

    // Maps unit coordinates to points. In a box that starts at 1 and is 20 wide, x = 0.5 gives 1 +
    // 10 = 11. Values outside 0 to 1 are not clamped; several curves use them for control points
    // that lie beyond the box.
    QPointF at(qreal x, qreal y) const { return { box.left() + x * box.width(), box.top() + y * box.height() }; }
    QRectF rect(qreal x, qreal y, qreal w, qreal h) const
    {
        // Width and height scale separately, so equal w and h give a square only in a square box.
        // Parts that must stay round in a wide or narrow glyph take both radii from box.height()
        // instead.
        return { at(x, y), QSizeF(w * box.width(), h * box.height()) };
    }
    // Switches to outlines: the brush is cleared, so paths drawn afterwards are stroked and not
    // filled. The mode lasts until fill() or another pen is set, so each draw function has to
    // choose one before it paints.
    void pen(qreal alpha = 1) const
    {
        QColor c = color;
        // Multiplies rather than replaces, so a translucent colour stays translucent: an alpha of
        // 0.5 dimmed by 0.25 becomes 0.125.
        c.setAlphaF(c.alphaF() * alpha);
        p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    // The counterpart of pen(): shapes are filled and get no outline. A line drawn in this state
    // leaves nothing, so strokes that follow need pen() again.
    void fill() const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    // A filled disc with the mark that `cut` draws (pen set) cut out of it, as the filled circle
    // symbols show their mark.
    template<typename Cut> void cutDisc(Cut cut) const
    {
        fill();
        p.drawEllipse(rect(0, 0, 1, 1));
        // Clear sets the covered pixels to transparent whatever the colour of the pen or brush.
        // That works because the image has an alpha channel, and it is why the disc has to be
        // painted before the mark.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        pen();
        // The callback may switch to fill() for a dot, since that changes pen and brush but not
        // the composition mode.
        cut();
        // The painter is shared, so without this step whatever is drawn after the disc would erase
        // instead of paint.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Part `index` of `count` of a variable glyph is lit when the level reaches its share.
    qreal level(int index, int count) const
    {
        // No level was asked for, so the glyph is not a gauge and its parts keep the full colour.
        if (!variable)
            return 1;
        // Indexes count from 1. With three parts and a level of 0.5, part 1 needs 0.333 and is
        // lit, while parts 2 and 3 need 0.667 and 1 and drop to a quarter of the alpha. The small
        // tolerance keeps a part lit when rounding leaves the level a hair under its share.
        return *variable >= double(index) / count - 1e-9 ? 1 : 0.25;
    }
    // Draws unit points as one path with the current pen. One path matters twice: the corners get
    // the pen's round joins, and a translucent colour is not laid on twice where the segments
    // meet. The path is left open, so a closed outline repeats its first point at the end. Call
    // pen() first; with a brush set the path would be filled.
    void polyline(std::initializer_list<QPointF> points) const
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &pt : points) {
            const QPointF q = at(pt.x(), pt.y());
            // The first point has to be a moveTo, because a QPainterPath otherwise starts at the
            // origin and would draw a stray line from there.
            first ? path.moveTo(q) : path.lineTo(q);
            first = false;
        }
        p.drawPath(path);
    }
    // An arc around the centre (x, y) of radius r (in box heights), `span` degrees about `mid`.
    void arc(qreal x, qreal y, qreal r, qreal mid, qreal span) const
    {
        const QPointF c = at(x, y);
        // The radius is scaled by the height alone, so arcs stay circular whatever the aspect of
        // the box.
        const qreal rr = r * box.height();
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and
        // counter-clockwise. A mid of 0 with a span of 90 starts at -45 × 16 = -720 and runs for
        // 1440, an arc that bulges to the right. A mid of 90 bulges upwards and 270 downwards. A
        // negative span runs clockwise around the same middle.
        p.drawArc(QRectF(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr), int((mid - span / 2) * 16), int(span * 16));
    }
    // The shaft and the head are two strokes meeting at the tip. `head` is used as a share of the
    // width sideways and of the height upwards: for x 0.5, bottom 0.72 and head 0.18 the barbs end
    // at (0.32, 0.54) and (0.68, 0.54), so in a box that is not square they do not slant at 45
    // degrees.
    void arrowDown(qreal x, qreal top, qreal bottom, qreal head) const
    {
        polyline({ { x, top }, { x, bottom } });
        polyline({ { x - head, bottom - head }, { x, bottom }, { x + head, bottom - head } });
    }
};

// One entry of the symbol table. The name is the lookup key, and the rest tells image() how wide
// the bitmap is, which theme icons may stand in and how to draw the glyph without them.
struct Symbol {
    const char *name;
    qreal aspect; // width / height
    // Theme icon names, the preferred one first. themeIcon() stops at the first null, so names
    // must come before the nulls; three nulls mean that the glyph is always drawn here.
    std::array<const char *, 3> theme;
    // Called with antialiasing on but with no pen or brush prepared, so each function starts with
    // pen(), fill() or a helper that calls them.
    std::function<void(const Canvas &)> draw;
};

void radioWaves(const Canvas &c, bool left)
{
    const qreal cx = 0.5;
    for (int i = 1; i <= 2; ++i) {
        // The pen is set anew for each wave because the alpha differs: at a level of 0.5 the inner
        // wave is lit and the outer one is dimmed.
        c.pen(c.level(i, 2));
        const qreal r = 0.2 + 0.22 * i;
        c.arc(cx, 0.5, r, 0, 90);
        if (left)
            c.arc(cx, 0.5, r, 180, 90);
    }
}

// A battery on its side, filled up to `level` (0…1), with a bolt cut out when charging.
void batteryGlyph(const Canvas &c, qreal level, bool bolt)
{
    // The outline goes first with the pen, then the terminal and the charge bar with the brush.
    // The bolt comes last, since it can be cut only out of paint that is already there.
    c.pen();
    const qreal r = 0.12 * c.box.height();
    c.p.drawRoundedRect(c.rect(0.02, 0.2, 0.84, 0.6), r, r);
    c.fill();
    c.p.drawRoundedRect(c.rect(0.9, 0.38, 0.08, 0.24), r / 3, r / 3);
    // The bar starts at 0.1 and is 0.68 wide when full, which leaves 0.08 to the body's edge on
    // both sides. A level of 0.25 gives 0.17, so it ends at 0.27. Level 0 leaves the body empty.
    if (level > 0)
        c.p.drawRect(c.rect(0.1, 0.32, 0.68 * level, 0.36));
    if (bolt) {
        // The brush from fill() is still set, so the bolt's path erases an area and not a line. It
        // shows where it crosses the charge bar: it spans x 0.32 to 0.6, so a bar of level 0.25,
        // ending at 0.27, would not meet it. The bolt is therefore used with a full bar.
        c.p.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath path;
        path.moveTo(c.at(0.5, 0.22));
        path.lineTo(c.at(0.32, 0.54));
        path.lineTo(c.at(0.46, 0.54));
        path.lineTo(c.at(0.4, 0.8));
        path.lineTo(c.at(0.6, 0.44));
        path.lineTo(c.at(0.47, 0.44));
        path.closeSubpath();
        c.p.drawPath(path);
        c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// The outline of the shield symbols, filling the box.
QPainterPath shieldPath(const Canvas &c)
{
    // Four curves run clockwise from the top centre and meet at the upper right corner, the bottom
    // tip and the upper left corner. The halves mirror each other about x = 0.5 (0.68 against
    // 0.32, 0.85 against 0.15), so a change on one side needs its twin on the other. The path is
    // already in points; callers draw it without a transform.
    QPainterPath shield;
    shield.moveTo(c.at(0.5, 0.0));
    shield.cubicTo(c.at(0.68, 0.1), c.at(0.85, 0.12), c.at(1.0, 0.12));
    shield.cubicTo(c.at(1.0, 0.62), c.at(0.82, 0.86), c.at(0.5, 1.0));
    shield.cubicTo(c.at(0.18, 0.86), c.at(0.0, 0.62), c.at(0.0, 0.12));
    shield.cubicTo(c.at(0.15, 0.12), c.at(0.32, 0.1), c.at(0.5, 0.0));
    shield.closeSubpath();
    return shield;
}

// A round arrow head at `tip`, pointing along `angle` (degrees, 0 to the right, counter-clockwise).
void arrowHead(const Canvas &c, QPointF tip, qreal angle, qreal size)
{
    // The tip is in unit coordinates and the size in box heights. The head is stroked with the
    // current pen, so the caller has to have called pen().
    const QPointF t = c.at(tip.x(), tip.y());
    const qreal s = size * c.box.height();
    QPainterPath head;
    // Each barb points 150 degrees away from the heading, that is 30 degrees to either side of the
    // line leading back from the tip.
    for (const qreal side : { 150.0, -150.0 }) {
        const qreal a = qDegreesToRadians(angle + side);
        head.moveTo(t);
        // The sine is negated because angles count counter-clockwise while y grows downwards on
        // the screen. For angle 0 and side 150 the barb ends 0.866 s to the left of the tip and
        // 0.5 s above it.
        head.lineTo(t + QPointF(s * std::cos(a), -s * std::sin(a)));
    }
    c.p.drawPath(head);
}

// All known symbols. The list is built on the first call and never changed afterwards, so the
// pointers that find() returns stay valid. To add a symbol, add an entry here; known(), names()
// and the drawing pick it up from the list.
const std::vector<Symbol> &table()
{
    static const std::vector<Symbol> symbols {
        { "dot.radiowaves.left.and.right", 1.4, { "network-wireless-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal r = 0.13 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.5), r, r);
                // Scale the waves horizontally into the wide box around the dot.
                Canvas wide = c;
                wide.box = QRectF(
                    c.box.center().x() - c.box.height() / 2 * 1.3, c.box.top(), c.box.height() * 1.3, c.box.height());
                radioWaves(wide, true);
            } },
        { "wave.3.right", 0.8, { "bluetooth-active-symbolic", "bluetooth-symbolic", nullptr },
            [](const Canvas &c) {
                // Three arcs around a point near the left edge, with radii of 0.255, 0.49 and
                // 0.725 box heights. Half the span is 42 degrees, so the largest rises 0.725 × sin
                // 42° ≈ 0.49 above the middle, just inside the box. The level lights them from the
                // inside out.
                for (int i = 1; i <= 3; ++i) {
                    c.pen(c.level(i, 3));
                    c.arc(0.05, 0.5, 0.02 + 0.235 * i, 0, 84);
                }
            } },
        { "checkmark", 1.1, { "object-select-symbolic", "emblem-ok-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.1, 0.55 }, { 0.38, 0.85 }, { 0.9, 0.12 } });
            } },
        { "plus", 1.0, { "list-add-symbolic", "list-add", nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.5, 0.1 }, { 0.5, 0.9 } });
                c.polyline({ { 0.1, 0.5 }, { 0.9, 0.5 } });
            } },
        { "checkmark.circle.fill", 1.0, { "emblem-ok-symbolic", "emblem-default", nullptr },
            [](const Canvas &c) {
                // The tick is cut out of the disc, as the filled symbol shows it.
                c.cutDisc([&c] { c.polyline({ { 0.28, 0.52 }, { 0.44, 0.7 }, { 0.73, 0.32 } }); });
            } },
        { "paperplane", 1.05, { "mail-send-symbolic", "document-send-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                // The last point repeats the first to close the outline, and the round caps cover
                // the seam. The second line is the fold from the notch to the nose.
                c.polyline({ { 0.05, 0.45 }, { 0.95, 0.06 }, { 0.6, 0.94 }, { 0.44, 0.6 }, { 0.05, 0.45 } });
                c.polyline({ { 0.44, 0.6 }, { 0.95, 0.06 } });
            } },
        { "arrow.clockwise", 0.9, { "view-refresh-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // Starts at 170 - 145 = 25 degrees and runs 290 degrees to 315, so the gap of 70
                // degrees is on the right. The top of the circle is at 0.55 - 0.38 = 0.17, the
                // height at which the arrow head below has its point.
                c.arc(0.5, 0.55, 0.38, 170, 290);
                c.polyline({ { 0.5, 0.02 }, { 0.66, 0.17 }, { 0.5, 0.32 } });
            } },
        { "macwindow", 1.25, { "focus-windows-symbolic", "window-new-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                const qreal radius = 0.12 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.05, 0.08, 0.9, 0.84), radius, radius);
                c.polyline({ { 0.05, 0.32 }, { 0.95, 0.32 } });
            } },
        { "stethoscope", 0.9, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // Ear tubes joining into the chest piece, with the bell on the side.
                QPainterPath path;
                path.moveTo(c.at(0.12, 0.05));
                path.lineTo(c.at(0.12, 0.4));
                path.cubicTo(c.at(0.12, 0.68), c.at(0.58, 0.68), c.at(0.58, 0.4));
                path.lineTo(c.at(0.58, 0.05));
                // A second subpath in the same path. It starts at the lowest point of the U above,
                // whose curve passes (0.35, 0.61) halfway, so the lower tube seems to grow out of
                // it.
                path.moveTo(c.at(0.35, 0.6));
                path.cubicTo(c.at(0.35, 1.0), c.at(0.8, 1.0), c.at(0.8, 0.72));
                c.p.drawPath(path);
                const qreal r = 0.1 * c.box.height();
                // The centre is at 0.62 and the radius 0.1, so the circle's lower edge is at 0.72,
                // exactly where the tube ends. Moving one means moving the other.
                c.p.drawEllipse(c.at(0.8, 0.62), r, r);
            } },
        { "arrow.down.circle", 1.0, { "folder-download-symbolic", "go-down-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.04, 0.04, 0.92, 0.92));
                c.arrowDown(0.5, 0.25, 0.72, 0.18);
            } },
        { "arrow.down.doc", 0.8, { "document-save-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // One stroke draws the page and its folded corner: round the sheet and back to
                // (0.62, 0.03), then down and right along the fold. As a single path it does not
                // darken where it touches itself in a translucent colour.
                c.polyline({ { 0.62, 0.03 }, { 0.08, 0.03 }, { 0.08, 0.97 }, { 0.92, 0.97 }, { 0.92, 0.33 },
                    { 0.62, 0.03 }, { 0.62, 0.33 }, { 0.92, 0.33 } });
                c.arrowDown(0.5, 0.42, 0.82, 0.16);
            } },
        { "clock", 1.0, { "document-open-recent-symbolic", "alarm-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.04, 0.04, 0.92, 0.92));
                c.polyline({ { 0.5, 0.22 }, { 0.5, 0.5 }, { 0.7, 0.62 } });
            } },
        // The eight privacy permissions, as the permissions screens show them.
        { "internaldrive.fill", 1.35, { "drive-harddisk-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal radius = 0.14 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.03, 0.2, 0.94, 0.6), radius, radius);
                // fill() left no pen and a solid brush, so the circle is punched out as a hole
                // through which the background shows.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                const qreal led = 0.08 * c.box.height();
                c.p.drawEllipse(c.at(0.8, 0.5), led, led);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "wifi.router.fill", 1.2, { "network-wireless-hotspot-symbolic", "network-wired-symbolic", nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal radius = 0.1 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.05, 0.62, 0.9, 0.32), radius, radius);
                c.pen();
                c.polyline({ { 0.5, 0.62 }, { 0.5, 0.42 } });
                // The two arcs share the aerial's top (0.5, 0.42) as their centre and bulge
                // upwards, with radii of 0.13 and 0.26 box heights. The outer one peaks at 0.42 -
                // 0.26 = 0.16.
                for (int i = 1; i <= 2; ++i) {
                    c.pen(c.level(i, 2));
                    c.arc(0.5, 0.42, 0.13 * i, 90, 100);
                }
            } },
        { "bell.badge.fill", 1.0, { "preferences-system-notifications-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                QPainterPath bell;
                // The bell is centred on x = 0.45, not 0.5, to leave room for the badge in the
                // upper right corner. Closing the path gives it the flat base at y = 0.78, which
                // the clapper below overlaps by a sliver so that no gap shows.
                bell.moveTo(c.at(0.1, 0.78));
                bell.cubicTo(c.at(0.22, 0.62), c.at(0.18, 0.18), c.at(0.45, 0.14));
                bell.cubicTo(c.at(0.72, 0.18), c.at(0.68, 0.62), c.at(0.8, 0.78));
                bell.closeSubpath();
                c.p.drawPath(bell);
                const qreal clapper = 0.09 * c.box.height();
                c.p.drawEllipse(c.at(0.45, 0.86), clapper, clapper);
                const qreal badge = 0.14 * c.box.height();
                c.p.drawEllipse(c.at(0.82, 0.18), badge, badge);
            } },
        { "keyboard.fill", 1.45, { "input-keyboard-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal radius = 0.12 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.02, 0.18, 0.96, 0.64), radius, radius);
                // The keys are cut out of the filled body.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                // Two rows of five keys with a pitch of 0.17 and a size of 0.1, so the last column
                // ends at 0.1 + 4 × 0.17 + 0.1 = 0.88. The wide bar below them is the space key.
                for (int row = 0; row < 2; ++row) {
                    for (int col = 0; col < 5; ++col)
                        c.p.drawRect(c.rect(0.1 + col * 0.17, 0.28 + row * 0.17, 0.1, 0.1));
                }
                c.p.drawRect(c.rect(0.27, 0.62, 0.46, 0.09));
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "rectangle.dashed.badge.record", 1.3, { "media-record-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // This is a copy of the pen that pen() has just set, so colour and width carry
                // over; the changed copy takes effect only through setPen().
                QPen dashed = c.p.pen();
                dashed.setStyle(Qt::DashLine);
                // Round caps would lengthen each dash by half a stroke at both ends and eat into
                // the gaps.
                dashed.setCapStyle(Qt::FlatCap);
                c.p.setPen(dashed);
                c.p.drawRect(c.rect(0.05, 0.1, 0.75, 0.65));
                // The dot is painted after the frame and sits over its lower right corner (0.8,
                // 0.75), hiding the dashes there.
                c.fill();
                const qreal dot = 0.2 * c.box.height();
                c.p.drawEllipse(c.at(0.78, 0.74), dot, dot);
            } },
        { "mic.fill", 0.7, { "audio-input-microphone-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal radius = 0.2 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.28, 0.03, 0.44, 0.58), radius, radius);
                c.pen();
                // A mid of 270 with a span of 180 is the lower half of a circle, open at the top
                // around the capsule. Its lowest point is 0.42 + 0.3 = 0.72, where the stand
                // begins.
                c.arc(0.5, 0.42, 0.3, 270, 180);
                c.polyline({ { 0.5, 0.72 }, { 0.5, 0.95 } });
                c.polyline({ { 0.3, 0.95 }, { 0.7, 0.95 } });
            } },
        { "camera.fill", 1.35, { "camera-photo-symbolic", "camera-web-symbolic", nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal radius = 0.14 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.03, 0.25, 0.94, 0.68), radius, radius);
                c.p.drawRect(c.rect(0.35, 0.1, 0.3, 0.2));
                // The lens is built in two steps: a hole of radius 0.2 is erased from the body,
                // then a disc of 0.12 is painted into it, which leaves a transparent ring of 0.08
                // box heights.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                const qreal lens = 0.2 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.58), lens, lens);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                const qreal inner = 0.12 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.58), inner, inner);
            } },
        { "gearshape.2.fill", 1.25, { "emblem-system-symbolic", "preferences-system-symbolic", nullptr },
            [](const Canvas &c) {
                c.fill();
                // Two toothed wheels with a hole each: a big one and a small one beside it.
                const auto gear = [&c](qreal x, qreal y, qreal r) {
                    // The wheel is computed in points around its centre, so it stays round
                    // although the glyph's box is wider than high.
                    const QPointF centre = c.at(x, y);
                    const qreal outer = r * c.box.height();
                    const qreal inner = outer * 0.78;
                    QPainterPath path;
                    const int teeth = 8;
                    for (int i = 0; i < teeth * 2; ++i) {
                        const qreal angle = M_PI * i / teeth;
                        // Even steps lie on the outer radius and odd ones at 0.78 of it. Sixteen
                        // points, 22.5 degrees apart, give eight pointed teeth.
                        const qreal radius = i % 2 ? inner : outer;
                        const QPointF pt(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
                        i ? path.lineTo(pt) : path.moveTo(pt);
                    }
                    path.closeSubpath();
                    c.p.drawPath(path);
                    c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                    c.p.drawEllipse(centre, outer * 0.32, outer * 0.32);
                    // Needed inside the lambda: the second wheel is painted by the same painter,
                    // and in Clear mode it would erase instead.
                    c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                };
                gear(0.38, 0.58, 0.4);
                gear(0.8, 0.24, 0.24);
            } },
        { "lock.shield.fill", 0.85, { "security-high-symbolic", "channel-secure-symbolic", nullptr },
            [](const Canvas &c) {
                c.fill();
                c.p.drawPath(shieldPath(c));
                // The padlock is cut out of the shield: body and shackle.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.p.drawRoundedRect(c.rect(0.3, 0.44, 0.4, 0.3), 0.03 * c.box.height(), 0.03 * c.box.height());
                c.pen();
                // Half an ellipse, from 0 to 180 degrees. Its ends are at half the rectangle's
                // height, 0.26 + 0.17 = 0.43, while the body starts at 0.44. The two short lines
                // below carry the shackle on to 0.46, inside the body, so that both cuts join.
                c.p.drawArc(c.rect(0.36, 0.26, 0.28, 0.34), 0, 180 * 16);
                c.polyline({ { 0.36, 0.43 }, { 0.36, 0.46 } });
                c.polyline({ { 0.64, 0.43 }, { 0.64, 0.46 } });
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "checkmark.seal.fill", 1.0, { "emblem-ok-symbolic", "emblem-default", nullptr },
            [](const Canvas &c) {
                c.fill();
                // A rosette of twelve rounded points with the tick cut out.
                QPainterPath seal;
                const QPointF centre = c.at(0.5, 0.5);
                const int points = 12;
                // Twenty-four points, 15 degrees apart, alternate between 0.5 and 0.43 box heights
                // and so give twelve shallow points.
                for (int i = 0; i < points * 2; ++i) {
                    const qreal angle = M_PI * i / points;
                    const qreal radius = (i % 2 ? 0.43 : 0.5) * c.box.height();
                    const QPointF pt(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
                    i ? seal.lineTo(pt) : seal.moveTo(pt);
                }
                seal.closeSubpath();
                c.p.drawPath(seal);
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                // Switches from the brush to the stroke while Clear is still on, so the tick is
                // cut as a line of normal width.
                c.pen();
                c.polyline({ { 0.3, 0.52 }, { 0.45, 0.67 }, { 0.71, 0.36 } });
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        // The strip of the host app and its menus.
        { "app.fill", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                c.p.drawRoundedRect(c.rect(0.08, 0.08, 0.84, 0.84), 0.22 * c.box.height(), 0.22 * c.box.height());
            } },
        { "play.fill", 0.85, { "media-playback-start-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                QPainterPath path;
                path.moveTo(c.at(0.1, 0.05));
                path.lineTo(c.at(0.95, 0.5));
                path.lineTo(c.at(0.1, 0.95));
                path.closeSubpath();
                c.p.drawPath(path);
            } },
        { "eye.slash", 1.3, { "view-hidden-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                QPainterPath eye;
                eye.moveTo(c.at(0.04, 0.5));
                // The control points lie outside the box but the curves do not: a quadratic curve
                // passes halfway between its chord and its control point, here at (0.5 - 0.05) / 2
                // = 0.225 above and 0.775 below.
                eye.quadTo(c.at(0.5, -0.05), c.at(0.96, 0.5));
                eye.quadTo(c.at(0.5, 1.05), c.at(0.04, 0.5));
                c.p.drawPath(eye);
                c.p.drawEllipse(c.at(0.5, 0.5), 0.16 * c.box.height(), 0.16 * c.box.height());
                c.polyline({ { 0.12, 0.05 }, { 0.88, 0.95 } });
            } },
        { "power", 1.0, { "system-shutdown-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // Starts at 270 - 145 = 125 degrees and ends at 415, which is 55, so the ring has
                // a gap of 70 degrees centred on the top. The vertical line runs down through it.
                c.arc(0.5, 0.55, 0.4, 270, 290);
                c.polyline({ { 0.5, 0.05 }, { 0.5, 0.5 } });
            } },
        { "xmark.circle", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // Uses the whole box, which is fine for an outline because the box is already
                // inset by half a stroke.
                c.p.drawEllipse(c.rect(0, 0, 1, 1));
                c.polyline({ { 0.33, 0.33 }, { 0.67, 0.67 } });
                c.polyline({ { 0.67, 0.33 }, { 0.33, 0.67 } });
            } },
        { "cpu", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawRoundedRect(c.rect(0.2, 0.2, 0.6, 0.6), 0.08 * c.box.height(), 0.08 * c.box.height());
                c.fill();
                c.p.drawRect(c.rect(0.36, 0.36, 0.28, 0.28));
                c.pen();
                // Each value serves all four sides at once, as x for the upper and lower pins and
                // as y for the left and right ones. The pins stop at 0.18 and 0.82, just short of
                // the body's outline at 0.2 and 0.8.
                for (const qreal at : { 0.35, 0.5, 0.65 }) {
                    c.polyline({ { at, 0.02 }, { at, 0.18 } });
                    c.polyline({ { at, 0.82 }, { at, 0.98 } });
                    c.polyline({ { 0.02, at }, { 0.18, at } });
                    c.polyline({ { 0.82, at }, { 0.98, at } });
                }
            } },
        { "memorychip", 1.3, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawRoundedRect(c.rect(0.03, 0.22, 0.94, 0.5), 0.06 * c.box.height(), 0.06 * c.box.height());
                // The legs hang from the body's lower edge, 0.22 + 0.5 = 0.72. The marks inside
                // are shifted left by 0.06, so the leg at 0.2 goes with the mark at 0.14.
                for (const qreal at : { 0.2, 0.4, 0.6, 0.8 }) {
                    c.polyline({ { at, 0.72 }, { at, 0.92 } });
                    c.polyline({ { at - 0.06, 0.36 }, { at - 0.06, 0.58 } });
                }
            } },
        { "internaldrive", 1.3, { "drive-harddisk-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawRoundedRect(c.rect(0.03, 0.2, 0.94, 0.6), 0.12 * c.box.height(), 0.12 * c.box.height());
                // Divides the case, which ends at 0.8, so that the lower strip runs from 0.56. The
                // light below sits in the middle of that strip, at 0.68.
                c.polyline({ { 0.03, 0.56 }, { 0.97, 0.56 } });
                c.fill();
                c.p.drawEllipse(c.at(0.8, 0.68), 0.05 * c.box.height(), 0.05 * c.box.height());
            } },
        { "arrow.up.arrow.down", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // The upward arrow is spelled out because the helper draws downward ones only. Its
                // barbs use the same 0.2 that is passed to arrowDown, so the two arrows match.
                c.polyline({ { 0.3, 0.95 }, { 0.3, 0.05 } });
                c.polyline({ { 0.1, 0.25 }, { 0.3, 0.05 }, { 0.5, 0.25 } });
                c.arrowDown(0.7, 0.05, 0.95, 0.2);
            } },
        { "battery.0percent", 2.0, { nullptr, nullptr, nullptr }, [](const Canvas &c) { batteryGlyph(c, 0, false); } },
        { "battery.25percent", 2.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) { batteryGlyph(c, 0.25, false); } },
        { "battery.75percent", 2.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) { batteryGlyph(c, 0.75, false); } },
        { "battery.100percent", 2.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) { batteryGlyph(c, 1, false); } },
        { "battery.100percent.bolt", 2.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) { batteryGlyph(c, 1, true); } },
        { "thermometer.medium", 0.55, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // The tube, open at the bottom where the bulb takes over.
                const qreal left = c.at(0.32, 0).x();
                // The tube is built in points, not unit coordinates, because its top must be a
                // true half circle as wide as the tube.
                const qreal right = c.at(0.68, 0).x();
                const qreal r = (right - left) / 2;
                const qreal top = c.at(0, 0.04).y();
                QPainterPath tube;
                tube.moveTo(left, c.at(0, 0.61).y());
                tube.lineTo(left, top + r);
                // Sweeps clockwise over the top, from the left side (180 degrees) to the right
                // side (0). The line before ends at top + r, which is where this arc starts, so
                // the path has no kink.
                tube.arcTo(QRectF(left, top, 2 * r, 2 * r), 180, -180);
                tube.lineTo(right, c.at(0, 0.61).y());
                c.p.drawPath(tube);
                // The negative span runs clockwise from 270 + 150 = 420, that is 60 degrees, round
                // the bottom to 120 and leaves 60 degrees open at the top. The ends of the opening
                // are at y = 0.78 - 0.2 × sin 60° ≈ 0.61, where the tube's sides stop, so tube and
                // bulb read as one outline.
                c.arc(0.5, 0.78, 0.2, 270, -300);
                c.fill();
                c.p.drawEllipse(c.at(0.5, 0.78), 0.12 * c.box.height(), 0.12 * c.box.height());
                c.pen();
                c.polyline({ { 0.5, 0.7 }, { 0.5, 0.4 } });
            } },
        { "fanblades", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const QPointF centre = c.at(0.5, 0.5);
                const qreal h = c.box.height();
                for (int blade = 0; blade < 3; ++blade) {
                    QPainterPath path;
                    // The blade is described in points around the hub at (0, 0), as it is placed
                    // by moving and turning the painter. The same shape is drawn at 0, 120 and 240
                    // degrees.
                    path.moveTo(0, 0);
                    path.cubicTo(0.2 * h, -0.08 * h, 0.26 * h, -0.42 * h, 0.02 * h, -0.48 * h);
                    path.cubicTo(-0.14 * h, -0.46 * h, -0.1 * h, -0.2 * h, 0, 0);
                    // save() and restore() bracket each blade; without them the shifts and turns
                    // would add up from one blade to the next.
                    c.p.save();
                    c.p.translate(centre);
                    c.p.rotate(120.0 * blade);
                    c.p.drawPath(path);
                    c.p.restore();
                }
                // Clears a hub of radius 0.09 where the blades meet, then paints a pin of 0.05
                // into it. The brush set at the start is still in force for both.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.p.drawEllipse(centre, 0.09 * h, 0.09 * h);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                c.p.drawEllipse(centre, 0.05 * h, 0.05 * h);
            } },
        { "arrow.left.arrow.right", 1.1, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.05, 0.3 }, { 0.95, 0.3 } });
                c.polyline({ { 0.75, 0.1 }, { 0.95, 0.3 }, { 0.75, 0.5 } });
                c.polyline({ { 0.95, 0.7 }, { 0.05, 0.7 } });
                c.polyline({ { 0.25, 0.5 }, { 0.05, 0.7 }, { 0.25, 0.9 } });
            } },
        { "rectangle.3.group", 1.25, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                const qreal r = 0.1 * c.box.height();
                // The left panel spans 0.1 to 0.9, and the two right ones take 0.1 to 0.44 and
                // 0.56 to 0.9, so the outer edges line up.
                c.p.drawRoundedRect(c.rect(0.04, 0.1, 0.5, 0.8), r, r);
                c.p.drawRoundedRect(c.rect(0.64, 0.1, 0.32, 0.34), r, r);
                c.p.drawRoundedRect(c.rect(0.64, 0.56, 0.32, 0.34), r, r);
            } },
        { "hammer", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // The handle, slanting down to the left; the head across its top.
                const qreal h = c.box.height();
                // Replaces the pen just set with one 1.6 times as thick, so the handle looks solid
                // beside the filled head.
                c.p.setPen(QPen(c.color, 1.6 * c.stroke, Qt::SolidLine, Qt::RoundCap));
                c.p.drawLine(c.at(0.14, 0.9), c.at(0.6, 0.4));
                c.fill();
                c.p.save();
                // The head is drawn around its own origin in points and turned 45 degrees
                // clockwise, which unit coordinates could not do without distortion in a box that
                // is not square. The rectangle runs from -0.34 to 0.28, so it sticks out further
                // on one side of the handle.
                c.p.translate(c.at(0.64, 0.3));
                c.p.rotate(45);
                c.p.drawRoundedRect(QRectF(-0.34 * h, -0.12 * h, 0.62 * h, 0.24 * h), 0.04 * h, 0.04 * h);
                c.p.restore();
            } },
        { "gauge.with.dots.needle.33percent", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0, 0, 1, 1));
                c.polyline({ { 0.5, 0.55 }, { 0.3, 0.35 } });
                // The ring and the needle needed the pen; the scale dots and the hub need the
                // brush. The hub is painted after the needle and covers its lower end.
                c.fill();
                for (const auto &[x, y] : { std::pair { 0.22, 0.55 }, std::pair { 0.3, 0.3 }, std::pair { 0.5, 0.2 },
                         std::pair { 0.7, 0.3 }, std::pair { 0.78, 0.55 } })
                    c.p.drawEllipse(c.at(x, y), 0.035 * c.box.height(), 0.035 * c.box.height());
                c.p.drawEllipse(c.at(0.5, 0.55), 0.07 * c.box.height(), 0.07 * c.box.height());
            } },
        { "square.grid.3x3.fill", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                // Tiles of 0.28 with a pitch of 0.34 leave gaps of 0.06. The last one ends at 0.02
                // + 0.68 + 0.28 = 0.98, which mirrors the margin of 0.02 at the start.
                for (int row = 0; row < 3; ++row) {
                    for (int col = 0; col < 3; ++col)
                        c.p.drawRoundedRect(c.rect(0.02 + col * 0.34, 0.02 + row * 0.34, 0.28, 0.28),
                            0.05 * c.box.height(), 0.05 * c.box.height());
                }
            } },
        { "chart.bar.xaxis", 1.1, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.02, 0.95 }, { 0.98, 0.95 } });
                // The three bars have different tops but share one foot: 0.5 + 0.36, 0.1 + 0.76
                // and 0.32 + 0.54 all give 0.86. A new bar height has to change both numbers to
                // keep that.
                c.fill();
                c.p.drawRect(c.rect(0.12, 0.5, 0.18, 0.36));
                c.p.drawRect(c.rect(0.41, 0.1, 0.18, 0.76));
                c.p.drawRect(c.rect(0.7, 0.32, 0.18, 0.54));
            } },
        // States of a permission, and the wait before they are known.
        { "hourglass", 0.75, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.08, 0.04 }, { 0.92, 0.04 } });
                c.polyline({ { 0.08, 0.96 }, { 0.92, 0.96 } });
                // Two bulbs meeting in the neck, the sand at the bottom.
                c.polyline({ { 0.18, 0.04 }, { 0.18, 0.18 }, { 0.5, 0.5 }, { 0.18, 0.82 }, { 0.18, 0.96 } });
                // The mirror image of the line above; both pass through (0.5, 0.5), which makes
                // the neck.
                c.polyline({ { 0.82, 0.04 }, { 0.82, 0.18 }, { 0.5, 0.5 }, { 0.82, 0.82 }, { 0.82, 0.96 } });
                c.fill();
                QPainterPath sand;
                sand.moveTo(c.at(0.5, 0.7));
                sand.lineTo(c.at(0.76, 0.9));
                sand.lineTo(c.at(0.24, 0.9));
                sand.closeSubpath();
                c.p.drawPath(sand);
            } },
        { "exclamationmark.circle.fill", 1.0, { "emblem-important-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.cutDisc([&c] {
                    c.polyline({ { 0.5, 0.24 }, { 0.5, 0.56 } });
                    // The callback runs while the disc is in Clear mode, so this fill erases the
                    // dot. With the pen left on, the ellipse would be cut as a thin ring.
                    c.fill();
                    const qreal dot = 0.065 * c.box.height();
                    c.p.drawEllipse(c.at(0.5, 0.74), dot, dot);
                });
            } },
        // The two states of a choice among options: chosen (a ring around a dot) and not.
        { "largecircle.fill.circle", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.04, 0.04, 0.92, 0.92));
                c.fill();
                c.p.drawEllipse(c.rect(0.24, 0.24, 0.52, 0.52));
            } },
        { "circle", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.04, 0.04, 0.92, 0.92));
            } },
        { "xmark.circle.fill", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.cutDisc([&c] {
                    c.polyline({ { 0.33, 0.33 }, { 0.67, 0.67 } });
                    c.polyline({ { 0.67, 0.33 }, { 0.33, 0.67 } });
                });
            } },
        { "questionmark.circle", 1.0, { "dialog-question-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.04, 0.04, 0.92, 0.92));
                QPainterPath mark;
                mark.moveTo(c.at(0.36, 0.38));
                // The first curve is the hook over the top; the second starts where it ends and
                // bends back to the middle at (0.5, 0.6). The dot is filled separately below.
                mark.cubicTo(c.at(0.36, 0.2), c.at(0.64, 0.2), c.at(0.64, 0.37));
                mark.cubicTo(c.at(0.64, 0.5), c.at(0.5, 0.49), c.at(0.5, 0.6));
                c.p.drawPath(mark);
                c.fill();
                const qreal dot = 0.06 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.75), dot, dot);
            } },
        // Waits and saved copies: a failure, and no network.
        { "exclamationmark.triangle.fill", 1.1, { "dialog-warning-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                // A triangle with softened corners, the mark cut out of it.
                QPainterPath triangle;
                triangle.moveTo(c.at(0.44, 0.06));
                // The control points of the three corners lie outside the box, yet the curves stay
                // in it: the top one peaks at (0.06 - 0.04) / 2 = 0.01.
                triangle.quadTo(c.at(0.5, -0.04), c.at(0.56, 0.06));
                triangle.lineTo(c.at(0.98, 0.86));
                triangle.quadTo(c.at(1.02, 0.97), c.at(0.92, 0.97));
                triangle.lineTo(c.at(0.08, 0.97));
                triangle.quadTo(c.at(-0.02, 0.97), c.at(0.02, 0.86));
                triangle.closeSubpath();
                c.p.drawPath(triangle);
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.pen();
                c.polyline({ { 0.5, 0.36 }, { 0.5, 0.62 } });
                // The bar was cut as a stroke, the dot has to be cut as an area. Both happen
                // before the mode goes back to painting.
                c.fill();
                const qreal dot = 0.065 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.8), dot, dot);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "wifi.slash", 1.15, { "network-wireless-offline-symbolic", "network-wireless-disabled-symbolic", nullptr },
            [](const Canvas &c) {
                // The fan of the network symbol, struck through; a gap keeps the stroke apart.
                c.pen();
                // Three arcs around a point near the bottom, with radii of 0.25, 0.5 and 0.75 box
                // heights; the largest peaks at 0.88 - 0.75 = 0.13.
                for (int i = 1; i <= 3; ++i)
                    c.arc(0.5, 0.88, 0.25 * i, 90, 92);
                c.fill();
                const qreal dot = 0.08 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.86), dot, dot);
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                // The colour of this pen does not matter, as Clear only erases. It is 2.2 strokes
                // wide and the slash drawn over it is one stroke, which leaves 0.6 of a stroke
                // transparent on either side. The order counts: fan, gap, slash.
                QPen gap(Qt::black, c.stroke * 2.2, Qt::SolidLine, Qt::RoundCap);
                c.p.setPen(gap);
                c.p.drawLine(c.at(0.1, 0.02), c.at(0.9, 0.98));
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // Brings back the glyph's colour and width, as the wide erasing pen is still set
                // on the painter.
                c.pen();
                c.p.drawLine(c.at(0.1, 0.02), c.at(0.9, 0.98));
            } },
        // The drop-down panel: fold marks, search, clearing the search and the appearance row.
        { "chevron.down", 1.6, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.08, 0.3 }, { 0.5, 0.72 }, { 0.92, 0.3 } });
            } },
        { "chevron.up", 1.6, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.08, 0.7 }, { 0.5, 0.28 }, { 0.92, 0.7 } });
            } },
        { "magnifyingglass", 1.0, { "system-search-symbolic", "edit-find-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                // One outline, so that the handle and the ring do not overlap.
                QPainterPath glass;
                glass.addEllipse(c.rect(0.04, 0.04, 0.66, 0.66));
                // The ring has its centre at 0.37 and a radius of 0.33, so on the diagonal it ends
                // at 0.37 + 0.33 × 0.707 ≈ 0.60. The handle starts at 0.62, right outside that.
                glass.moveTo(c.at(0.62, 0.62));
                glass.lineTo(c.at(0.95, 0.95));
                c.p.drawPath(glass);
            } },
        { "paintpalette", 1.1, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // A palette with a thumb notch and three paint wells.
                QPainterPath palette;
                // Five curves, each starting where the last one ended, and the final one returns
                // to the first point. The second and third form the notch at the lower right.
                palette.moveTo(c.at(0.5, 0.05));
                palette.cubicTo(c.at(0.05, 0.05), c.at(0.0, 0.6), c.at(0.3, 0.88));
                palette.cubicTo(c.at(0.45, 1.0), c.at(0.6, 0.9), c.at(0.55, 0.75));
                palette.cubicTo(c.at(0.5, 0.6), c.at(0.65, 0.58), c.at(0.8, 0.62));
                palette.cubicTo(c.at(1.0, 0.66), c.at(1.02, 0.3), c.at(0.85, 0.18));
                palette.cubicTo(c.at(0.75, 0.1), c.at(0.62, 0.05), c.at(0.5, 0.05));
                c.p.drawPath(palette);
                c.fill();
                const qreal r = 0.08 * c.box.height();
                for (const QPointF &well : { QPointF(0.3, 0.35), QPointF(0.5, 0.22), QPointF(0.72, 0.33) })
                    c.p.drawEllipse(c.at(well.x(), well.y()), r, r);
            } },
        // Icons of suite apps that menus name by bundle identifier.
        { "terminal", 1.2, { "utilities-terminal-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                const qreal radius = 0.12 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.03, 0.08, 0.94, 0.84), radius, radius);
                c.polyline({ { 0.2, 0.35 }, { 0.36, 0.5 }, { 0.2, 0.65 } });
                c.polyline({ { 0.45, 0.68 }, { 0.7, 0.68 } });
            } },
        { "sparkles", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                // A large four-pointed star and two small ones.
                const auto star = [&c](qreal x, qreal y, qreal r) {
                    // Each side is a curve whose control point is the star's centre, which pulls
                    // the sides inwards and leaves four sharp points at distance r above, right,
                    // below and left.
                    QPainterPath path;
                    path.moveTo(c.at(x, y - r));
                    path.quadTo(c.at(x, y), c.at(x + r, y));
                    path.quadTo(c.at(x, y), c.at(x, y + r));
                    path.quadTo(c.at(x, y), c.at(x - r, y));
                    path.quadTo(c.at(x, y), c.at(x, y - r));
                    c.p.drawPath(path);
                };
                star(0.42, 0.58, 0.4);
                star(0.82, 0.2, 0.17);
                star(0.84, 0.8, 0.13);
            } },
        { "music.note", 0.8, { "audio-x-generic-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.62, 0.78 }, { 0.62, 0.05 }, { 0.95, 0.18 } });
                c.fill();
                // The ellipse's right edge is at 0.12 + 0.5 = 0.62, the x of the stem, so the stem
                // rises from its side.
                c.p.drawEllipse(c.rect(0.12, 0.64, 0.5, 0.32));
            } },
        { "newspaper", 1.15, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                const qreal radius = 0.08 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.05, 0.1, 0.9, 0.8), radius, radius);
                c.p.drawRect(c.rect(0.18, 0.26, 0.26, 0.22));
                c.polyline({ { 0.54, 0.3 }, { 0.82, 0.3 } });
                c.polyline({ { 0.54, 0.45 }, { 0.82, 0.45 } });
                c.polyline({ { 0.18, 0.66 }, { 0.82, 0.66 } });
            } },
        { "eye.fill", 1.5, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                QPainterPath eye;
                eye.moveTo(c.at(0.02, 0.5));
                // The control points lie outside the box, but the lids peak at (0.5 - 0.15) / 2 =
                // 0.175 and at 0.825.
                eye.quadTo(c.at(0.5, -0.15), c.at(0.98, 0.5));
                eye.quadTo(c.at(0.5, 1.15), c.at(0.02, 0.5));
                c.p.drawPath(eye);
                // The iris is a hole of radius 0.24, and the pupil painted into it has 0.55 of
                // that, about 0.13. The background shows as a ring between them.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                const qreal r = 0.24 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.5), r, r);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                c.p.drawEllipse(c.at(0.5, 0.5), r * 0.55, r * 0.55);
            } },
        { "moon.stars", 1.0, { "weather-clear-night-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                QPainterPath moon;
                moon.moveTo(c.at(0.45, 0.15));
                // The first curve is the outer edge from the upper tip round to the lower one, the
                // second comes back along the inner edge, and the two enclose the crescent. The
                // small cross beside it stands for a star.
                moon.cubicTo(c.at(0.0, 0.25), c.at(0.1, 1.0), c.at(0.75, 0.85));
                moon.cubicTo(c.at(0.35, 0.8), c.at(0.25, 0.4), c.at(0.45, 0.15));
                c.p.drawPath(moon);
                c.polyline({ { 0.78, 0.1 }, { 0.78, 0.36 } });
                c.polyline({ { 0.65, 0.23 }, { 0.91, 0.23 } });
            } },
        { "map.fill", 1.1, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                QPainterPath map;
                map.moveTo(c.at(0.02, 0.15));
                map.lineTo(c.at(0.34, 0.05));
                map.lineTo(c.at(0.66, 0.15));
                map.lineTo(c.at(0.98, 0.05));
                map.lineTo(c.at(0.98, 0.85));
                map.lineTo(c.at(0.66, 0.95));
                map.lineTo(c.at(0.34, 0.85));
                map.lineTo(c.at(0.02, 0.95));
                map.closeSubpath();
                c.p.drawPath(map);
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.pen();
                // The folds are cut from corner to corner of the zigzag outline, so their ends
                // have to match the path's points at x = 0.34 and 0.66.
                c.polyline({ { 0.34, 0.05 }, { 0.34, 0.85 } });
                c.polyline({ { 0.66, 0.15 }, { 0.66, 0.95 } });
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "key.horizontal", 1.6, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // In a box 1.6 times as wide as high, 0.36 of the width and 0.6 of the height are
                // nearly equal, so the bow looks round. Its right edge, 0.02 + 0.36 = 0.38, is
                // where the shaft starts.
                c.p.drawEllipse(c.rect(0.02, 0.2, 0.36, 0.6));
                c.polyline({ { 0.38, 0.5 }, { 0.96, 0.5 }, { 0.96, 0.72 } });
                c.polyline({ { 0.8, 0.5 }, { 0.8, 0.68 } });
            } },
        { "sun.max.fill", 1.0, { "weather-clear-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal r = 0.22 * c.box.height();
                c.p.drawEllipse(c.at(0.5, 0.5), r, r);
                c.pen();
                // Eight rays, 45 degrees apart, run from 0.33 to 0.47 around the centre. The disc
                // ends at 0.22, so a clear gap remains. Using the sine and cosine as unit
                // coordinates works here because the aspect is 1.
                for (int i = 0; i < 8; ++i) {
                    const qreal a = M_PI * i / 4;
                    c.polyline({ { 0.5 + 0.33 * std::cos(a), 0.5 + 0.33 * std::sin(a) },
                        { 0.5 + 0.47 * std::cos(a), 0.5 + 0.47 * std::sin(a) } });
                }
            } },
        // The other suite apps' own symbols.
        { "lock.shield", 0.85, { "security-medium-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawPath(shieldPath(c));
                c.fill();
                c.p.drawRoundedRect(c.rect(0.32, 0.46, 0.36, 0.26), 0.03 * c.box.height(), 0.03 * c.box.height());
                c.pen();
                // The shackle's ends are at 0.28 + 0.15 = 0.43 and the body starts at 0.46. The
                // pen's round caps reach across that small gap, so the join depends on the stroke
                // width.
                c.p.drawArc(c.rect(0.38, 0.28, 0.24, 0.3), 0, 180 * 16);
            } },
        { "repeat.circle", 1.0, { "media-playlist-repeat-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.02, 0.02, 0.96, 0.96));
                // Two runs of the loop, each ending in an arrow head.
                c.polyline({ { 0.28, 0.52 }, { 0.28, 0.36 }, { 0.7, 0.36 } });
                arrowHead(c, { 0.72, 0.36 }, 0, 0.12);
                // This run and its arrow head are the first pair turned by 180 degrees around the
                // centre: (0.28, 0.52) becomes (0.72, 0.48), and so on. Change both together.
                c.polyline({ { 0.72, 0.48 }, { 0.72, 0.64 }, { 0.3, 0.64 } });
                arrowHead(c, { 0.28, 0.64 }, 180, 0.12);
            } },
        { "shippingbox.fill", 1.05, { "package-x-generic-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                // The lid and the box, the tape cut out of both.
                c.p.drawRoundedRect(c.rect(0.02, 0.08, 0.96, 0.26), 0.05 * c.box.height(), 0.05 * c.box.height());
                // The lid ends at 0.34 and the box begins at 0.38, and the box is narrower; the
                // gap and the overhang are what tell the two apart in a single colour.
                c.p.drawRoundedRect(c.rect(0.08, 0.38, 0.84, 0.56), 0.06 * c.box.height(), 0.06 * c.box.height());
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.pen();
                c.polyline({ { 0.38, 0.52 }, { 0.62, 0.52 } });
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "cursorarrow.rays", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                QPainterPath arrow;
                // The arrow's tip. The rays are laid out above and to the left of it and keep
                // clear of the filled shape.
                arrow.moveTo(c.at(0.4, 0.4));
                arrow.lineTo(c.at(0.92, 0.62));
                arrow.lineTo(c.at(0.68, 0.7));
                arrow.lineTo(c.at(0.62, 0.95));
                arrow.closeSubpath();
                c.p.drawPath(arrow);
                c.pen();
                // Rays around the tip.
                c.polyline({ { 0.3, 0.05 }, { 0.3, 0.2 } });
                c.polyline({ { 0.05, 0.3 }, { 0.2, 0.3 } });
                c.polyline({ { 0.1, 0.1 }, { 0.19, 0.19 } });
                c.polyline({ { 0.5, 0.1 }, { 0.41, 0.19 } });
                c.polyline({ { 0.1, 0.5 }, { 0.19, 0.41 } });
            } },
        { "point.3.connected.trianglepath.dotted", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // As with the dashed frame, this is a changed copy of the pen from pen() and must
                // be set again to count.
                QPen dotted = c.p.pen();
                dotted.setStyle(Qt::DotLine);
                c.p.setPen(dotted);
                c.polyline({ { 0.5, 0.14 }, { 0.14, 0.82 }, { 0.86, 0.82 }, { 0.5, 0.14 } });
                // The dotted lines run from centre to centre, so the discs are painted after them
                // to cover their ends.
                c.fill();
                const qreal r = 0.13 * c.box.height();
                for (const QPointF &pt : { QPointF(0.5, 0.14), QPointF(0.14, 0.82), QPointF(0.86, 0.82) })
                    c.p.drawEllipse(c.at(pt.x(), pt.y()), r, r);
            } },
        { "shield.lefthalf.filled", 0.85, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                const QPainterPath shield = shieldPath(c);
                c.p.save();
                // Limits the fill to the left half of the box while the path itself stays whole.
                // restore() lifts the clip again; without it the outline drawn afterwards would
                // lose its right half.
                c.p.setClipRect(QRectF(c.box.topLeft(), QSizeF(c.box.width() / 2, c.box.height())));
                c.fill();
                c.p.drawPath(shield);
                c.p.restore();
                c.pen();
                c.p.drawPath(shield);
            } },
        { "figure.walk.motion", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                const qreal head = 0.1 * c.box.height();
                c.p.drawEllipse(c.at(0.6, 0.12), head, head);
                c.pen();
                // Body, arms and legs in mid stride.
                c.polyline({ { 0.56, 0.3 }, { 0.5, 0.6 } });
                c.polyline({ { 0.36, 0.5 }, { 0.46, 0.34 }, { 0.6, 0.32 }, { 0.72, 0.48 } });
                c.polyline({ { 0.5, 0.6 }, { 0.36, 0.78 }, { 0.3, 0.96 } });
                c.polyline({ { 0.5, 0.6 }, { 0.66, 0.76 }, { 0.7, 0.96 } });
                // Motion lines behind it.
                c.polyline({ { 0.04, 0.44 }, { 0.2, 0.44 } });
                c.polyline({ { 0.08, 0.6 }, { 0.24, 0.6 } });
                c.polyline({ { 0.04, 0.76 }, { 0.16, 0.76 } });
            } },
        { "gamecontroller.fill", 1.5, { "input-gaming-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                QPainterPath pad;
                pad.moveTo(c.at(0.25, 0.15));
                pad.lineTo(c.at(0.75, 0.15));
                // Some control points lie slightly outside the box to round the grips. The left
                // grip mirrors the right one (1.02 against -0.02, 0.92 against 0.08).
                pad.cubicTo(c.at(0.95, 0.15), c.at(1.02, 0.75), c.at(0.92, 0.88));
                pad.cubicTo(c.at(0.82, 1.0), c.at(0.72, 0.7), c.at(0.64, 0.66));
                pad.lineTo(c.at(0.36, 0.66));
                pad.cubicTo(c.at(0.28, 0.7), c.at(0.18, 1.0), c.at(0.08, 0.88));
                pad.cubicTo(c.at(-0.02, 0.75), c.at(0.05, 0.15), c.at(0.25, 0.15));
                pad.closeSubpath();
                c.p.drawPath(pad);
                // The cross and two buttons are cut out.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.pen();
                c.polyline({ { 0.16, 0.4 }, { 0.32, 0.4 } });
                c.polyline({ { 0.24, 0.3 }, { 0.24, 0.5 } });
                // The cross was cut as strokes, the buttons are cut as discs, both still in Clear
                // mode.
                c.fill();
                const qreal r = 0.06 * c.box.height();
                c.p.drawEllipse(c.at(0.7, 0.34), r, r);
                c.p.drawEllipse(c.at(0.8, 0.46), r, r);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "arrow.left.arrow.right.circle", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                c.p.drawEllipse(c.rect(0.02, 0.02, 0.96, 0.96));
                c.polyline({ { 0.26, 0.38 }, { 0.74, 0.38 } });
                arrowHead(c, { 0.26, 0.38 }, 180, 0.12);
                c.polyline({ { 0.26, 0.62 }, { 0.74, 0.62 } });
                arrowHead(c, { 0.74, 0.62 }, 0, 0.12);
            } },
        { "brain.head.profile", 0.95, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // A head looking right: crown, brow, nose, chin and the neck at the back.
                QPainterPath head;
                // The outline starts and ends at the neck, at x = 0.3 and 0.68, and is not closed,
                // so the bottom stays open.
                head.moveTo(c.at(0.3, 0.98));
                head.lineTo(c.at(0.3, 0.8));
                head.cubicTo(c.at(0.02, 0.66), c.at(0.0, 0.1), c.at(0.48, 0.04));
                head.cubicTo(c.at(0.82, 0.0), c.at(0.96, 0.3), c.at(0.86, 0.46));
                head.lineTo(c.at(0.98, 0.62));
                head.lineTo(c.at(0.88, 0.66));
                head.lineTo(c.at(0.88, 0.8));
                head.lineTo(c.at(0.68, 0.82));
                head.lineTo(c.at(0.68, 0.98));
                c.p.drawPath(head);
                // The brain's folds.
                QPainterPath folds;
                folds.moveTo(c.at(0.28, 0.42));
                folds.cubicTo(c.at(0.3, 0.2), c.at(0.5, 0.18), c.at(0.52, 0.3));
                folds.cubicTo(c.at(0.66, 0.26), c.at(0.72, 0.44), c.at(0.6, 0.5));
                // A new subpath for the short vertical fold, so that no line joins it to the end
                // of the curve before.
                folds.moveTo(c.at(0.42, 0.3));
                folds.lineTo(c.at(0.42, 0.52));
                c.p.drawPath(folds);
            } },
        { "tray.full.fill", 1.2, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                // The tray's body with its front cut in, and the papers in it.
                QPainterPath tray;
                tray.moveTo(c.at(0.02, 0.55));
                tray.lineTo(c.at(0.14, 0.2));
                tray.lineTo(c.at(0.86, 0.2));
                tray.lineTo(c.at(0.98, 0.55));
                tray.lineTo(c.at(0.98, 0.92));
                tray.lineTo(c.at(0.02, 0.92));
                tray.closeSubpath();
                c.p.drawPath(tray);
                // The front edge and the papers are lines cut out of the filled tray, so they have
                // to lie within its body to be seen.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.pen();
                c.polyline(
                    { { 0.1, 0.55 }, { 0.34, 0.55 }, { 0.4, 0.68 }, { 0.6, 0.68 }, { 0.66, 0.55 }, { 0.9, 0.55 } });
                c.polyline({ { 0.3, 0.32 }, { 0.7, 0.32 } });
                c.polyline({ { 0.26, 0.43 }, { 0.74, 0.43 } });
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        // Look settings: the still stand-in of the working indicator in snapshots, and the look gear.
        { "circle.dotted", 1.0, { nullptr, nullptr, nullptr },
            [](const Canvas &c) {
                c.fill();
                // Twelve dots on a circle.
                const qreal dot = 0.06 * c.box.height();
                // One dot each 30 degrees. The ring's radius of 0.44 and the dot's of 0.06 add up
                // to 0.5, so the outer dots just touch the box.
                for (int i = 0; i < 12; ++i) {
                    const qreal angle = M_PI * i / 6;
                    c.p.drawEllipse(c.at(0.5 + 0.44 * std::cos(angle), 0.5 + 0.44 * std::sin(angle)), dot, dot);
                }
            } },
        { "gearshape.fill", 1.0, { "emblem-system-symbolic", "preferences-system-symbolic", nullptr },
            [](const Canvas &c) {
                c.fill();
                // One toothed wheel with a hole.
                const QPointF centre = c.at(0.5, 0.5);
                const qreal outer = 0.5 * c.box.height();
                const int teeth = 8;
                QPainterPath wheel;
                for (int i = 0; i < teeth * 4; ++i) {
                    // Each tooth: a flat top, a slope down, a flat root and a slope up.
                    const qreal angle = M_PI * 2 * (i - 0.5) / (teeth * 4);
                    const qreal radius = (i % 4 < 2) ? outer : outer * 0.78;
                    const QPointF pt(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
                    i ? wheel.lineTo(pt) : wheel.moveTo(pt);
                }
                wheel.closeSubpath();
                c.p.drawPath(wheel);
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.p.drawEllipse(centre, outer * 0.3, outer * 0.3);
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        // Phone pairing: the owner's fingerprint on the Allow button, and a phone in the list.
        { "touchid", 1.0, { "auth-fingerprint-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
                // Three ridges as arches around one core, the inner ones running down into legs.
                c.arc(0.5, 0.5, 0.45, 90, 150);
                // A half circle ends level with its centre, at x = 0.5 - 0.28 = 0.22 and 0.78. The
                // lines below start from those points, and the innermost arch meets its legs at
                // 0.39 and 0.61 in the same way.
                c.arc(0.5, 0.5, 0.28, 90, 180);
                c.polyline({ { 0.22, 0.5 }, { 0.22, 0.68 } });
                c.polyline({ { 0.78, 0.5 }, { 0.78, 0.62 }, { 0.7, 0.9 } });
                c.arc(0.5, 0.5, 0.11, 90, 180);
                c.polyline({ { 0.39, 0.5 }, { 0.39, 0.95 } });
                c.polyline({ { 0.61, 0.5 }, { 0.61, 0.75 } });
            } },
        { "iphone", 0.55, { "phone-symbolic", "phone", nullptr },
            [](const Canvas &c) {
                c.pen();
                const qreal radius = 0.12 * c.box.height();
                c.p.drawRoundedRect(c.rect(0.04, 0.02, 0.92, 0.96), radius, radius);
                // The speaker slot at the top.
                c.polyline({ { 0.4, 0.1 }, { 0.6, 0.1 } });
            } },
    };
    return symbols;
}

// Compares names exactly, case included, and returns null for an unknown one. The scan takes the
// first match, so a second entry with the same name would never be used. The pointer refers to the
// static table; do not free it.
const Symbol *find(const QString &name)
{
    for (const Symbol &symbol : table()) {
        if (name == QLatin1String(symbol.name))
            return &symbol;
    }
    return nullptr;
}

// Returned by reference, so one function serves for reading in themeIcon() and for assigning in
// setThemeIconsEnabled(). Theme icons are on until someone turns them off.
bool &themeEnabled()
{
    static bool enabled = true;
    return enabled;
}

// A theme icon by name, looked up once: a lookup probes every size and context folder of every
// icon folder on disk, thousands of file checks, and icons are drawn again and again. The outer
// absence means "not looked up yet" (only without `lookUp`), the inner one "the theme has none".
std::optional<std::optional<QIcon>> cachedThemeIcon(const QString &name, bool lookUp)
{
    static QMutex lock;
    static QHash<QString, std::optional<QIcon>> known;
    // The lock is held through the lookup as well, so a name is not looked up twice when two
    // threads ask for it at once; the second one waits and finds the entry.
    QMutexLocker locker(&lock);
    const auto it = known.constFind(name);
    // The stored answer becomes the inner optional. A name the theme lacks therefore comes back as
    // a present outer value with an empty inner one, which the caller must not mistake for "not
    // looked up".
    if (it != known.constEnd())
        return *it;
    // Nothing is stored here, so a later call with `lookUp` still makes the real lookup.
    if (!lookUp)
        return std::nullopt;
    const std::optional<QIcon> icon
        = QIcon::hasThemeIcon(name) ? std::optional<QIcon>(QIcon::fromTheme(name)) : std::nullopt;
    // Misses are stored like hits. They are worth as much, since a name that the theme lacks would
    // otherwise be searched for at each drawing.
    known.insert(name, icon);
    return icon;
}

// The desktop theme's fitting icon, when it has one (and, with `theme` knownOnly, when earlier
// lookups have told so: a name not looked up yet ends the search).
std::optional<std::pair<QIcon, bool>> themeIcon(const Symbol &symbol, VLSymbolIcons::Theme theme)
{
    // The switch is tested before the cache, so turning theme icons off also hides icons that were
    // found earlier, and the cache stays as it is for when they are turned on again.
    if (!themeEnabled())
        return std::nullopt;
    for (const char *name : symbol.theme) {
        if (!name)
            break;
        const QString themeName = QLatin1String(name);
        const auto answer = cachedThemeIcon(themeName, theme == VLSymbolIcons::Theme::lookUp);
        // Happens only when lookups are not allowed. Going on to the next name could return a less
        // preferred icon now and a different one once this name has been looked up.
        if (!answer)
            return std::nullopt;
        // The flag tells image() whether to recolour: "object-select-symbolic" gives true, plain
        // "list-add" gives false and keeps its own colours.
        if (*answer)
            return std::make_pair(**answer, themeName.endsWith(QLatin1String("-symbolic")));
    }
    return std::nullopt;
}

// The palette's colour at the moment of the call; the returned value does not follow later palette
// changes.
QColor textColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

// The picture of a symbol icon: the theme's icon when the desktop theme has one, else the drawn
// glyph in `ink`.
QIcon resolvedIcon(const Symbol &symbol, const QColor &ink)
{
    // The theme's icon is returned as it is; `ink` colours the drawn glyph only.
    if (const auto theme = themeIcon(symbol, VLSymbolIcons::Theme::lookUp))
        return theme->first;
    QIcon out;
    // Two sizes at a device pixel ratio of 2 make pixmaps of 32 and 64 pixels. Dividing by the
    // aspect makes a wide glyph fit the square: an aspect of 2 at 16 points is drawn 8 high and 16
    // wide. For narrow glyphs the max keeps the divisor at 1, so they fill the height.
    for (const qreal points : { 16.0, 32.0 }) {
        // Square pixmaps, the glyph centred: menus line their icons up in a square column.
        QImage glyph = VLSymbolIcons::image(
            QLatin1String(symbol.name), points / std::max<qreal>(1, symbol.aspect), ink, std::nullopt, 2);
        QImage square(QSize(int(points * 2), int(points * 2)), QImage::Format_ARGB32_Premultiplied);
        square.setDevicePixelRatio(2);
        square.fill(Qt::transparent);
        QPainter p(&square);
        const QSizeF g = glyph.deviceIndependentSize();
        // Positions count in points, because both images carry their pixel ratio. An hourglass
        // with an aspect of 0.75 is 12 points wide at 16, so it starts at x = 2.
        p.drawImage(QPointF((points - g.width()) / 2, (points - g.height()) / 2), glyph);
        // The painter has to be finished before the image is turned into a pixmap.
        p.end();
        out.addPixmap(QPixmap::fromImage(square));
    }
    return out;
}

// A symbol icon that looks its picture up, or draws it, only when something first asks for it:
// a menu built anew at every change is mostly never shown, and a theme lookup probes thousands
// of files.
class LazySymbolEngine final : public QIconEngine
{
public:
    // `resolved` is passed by clone() to hand over a picture that is already there; icon() leaves
    // it out, so the work waits for the first use.
    LazySymbolEngine(const QString &symbol, const QColor &ink, std::optional<QIcon> resolved = std::nullopt)
        : m_symbol(symbol)
        , m_ink(ink)
        , m_resolved(std::move(resolved))
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Asking for a size needs the picture too, so this can be the call that triggers the
        // lookup.
        return resolved().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().pixmap(size, mode, state);
    }
    // `size` is in device pixels here: the icon asks its engine for size × scale.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // QIcon::pixmap() with a ratio multiplies the size by it, so the size is divided first: 32
        // × 32 at scale 2 asks for 16 × 16 at ratio 2, which is 32 pixels again. A scale of 0 or
        // less cannot be divided by and takes the plain path.
        return scale > 0 ? resolved().pixmap(size / scale, scale, mode, state) : resolved().pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().availableSizes(mode, state);
    }
    QString iconName() override { return resolved().name(); }
    // A known symbol always has a picture: the drawn glyph when the theme has none.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("VLSymbol"); }
    // The caller owns the copy. It takes the resolved icon along, so copies made after the first
    // use do no work of their own, while a copy of an unresolved engine resolves separately.
    QIconEngine *clone() const override { return new LazySymbolEngine(m_symbol, m_ink, m_resolved); }

private:
    // The one place where the picture is made; the drawing and size methods go through it. The
    // result is kept for the engine's life, so a later change of the theme switch does not alter
    // an icon that has already been shown.
    const QIcon &resolved()
    {
        if (!m_resolved) {
            const Symbol *symbol = find(m_symbol);
            // An unknown name would leave an empty icon, and that is kept too. icon() checks the
            // name before it creates an engine, so this is only a fallback.
            m_resolved = symbol ? resolvedIcon(*symbol, m_ink) : QIcon();
        }
        return *m_resolved;
    }

    QString m_symbol;
    // Fixed when the icon is created, although it may be used much later or, with a theme icon,
    // not at all.
    QColor m_ink;
    // Absent until the first use. An optional is used because an empty QIcon is itself a possible
    // result.
    std::optional<QIcon> m_resolved;
};

} // namespace

namespace VLSymbolIcons {

bool known(const QString &symbol)
{
    return find(symbol) != nullptr;
}

// In table order, which groups related symbols and is not alphabetical.
QStringList names()
{
    QStringList out;
    for (const Symbol &symbol : table())
        out << QLatin1String(symbol.name);
    return out;
}

// The height is the point size and the width follows from the aspect: "battery.0percent" at 16
// gives 32 × 16. An unknown name gives a default QSizeF, which Qt treats as invalid (-1 × -1), not
// as 0 × 0.
QSizeF size(const QString &symbol, qreal pointSize)
{
    const Symbol *found = find(symbol);
    if (!found)
        return {};
    return { pointSize * found->aspect, pointSize };
}

QImage canvas(const QSizeF &points, qreal scale)
{
    // Rounded up, so a fractional size does not lose its last column or row: 17.6 points at scale
    // 1 become 18 pixels.
    QImage out(QSize(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    // From here on a painter on this image works in points, and the draw functions need not know
    // the scale.
    out.setDevicePixelRatio(scale);
    // A new QImage holds arbitrary memory, so it has to be cleared before anything is painted or
    // blended onto it.
    out.fill(Qt::transparent);
    return out;
}

QImage image(const QString &symbol, qreal pointSize, const QColor &color, std::optional<double> variable, qreal scale,
    Theme theme)
{
    const Symbol *found = find(symbol);
    // Answers an unknown name and sizes or scales that are not positive with a null image, before
    // a painter is opened on a bitmap without pixels.
    if (!found || pointSize <= 0 || scale <= 0)
        return {};
    const QSizeF points = size(symbol, pointSize);
    QImage out = VLSymbolIcons::canvas(points, scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), points);
    // A variable glyph is always drawn here: the theme's icons have no levels.
    if (const auto themed = variable ? std::nullopt : themeIcon(*found, theme)) {
        // Theme icons are square, so they go into the largest square in the middle of the box: at
        // 26 × 20 points that is x from 3 to 23.
        const qreal side = std::min(points.width(), points.height());
        const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        // Icon painting takes whole coordinates. toAlignedRect() rounds outwards, so the target is
        // never smaller than the square.
        themed->first.paint(&p, square.toAlignedRect());
        if (themed->second) {
            // Symbolic theme icons are shapes: they take the asked colour like the drawn glyphs.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // SourceIn keeps the alpha that is already in the image and takes only the new colour.
            // The whole box can therefore be filled, and pixels the icon left empty stay
            // transparent.
            p.fillRect(box, color);
        }
        return out;
    }
    // Inset by half a stroke so that round caps stay inside the image.
    const qreal stroke = std::max(0.8, pointSize * 0.1);
    // The stroke is a tenth of the point size but at least 0.8, so small glyphs stay visible. At
    // 16 points it is 1.6, and an inset of 0.8 on each side leaves a box 14.4 high; at 6 points
    // the minimum applies instead of 0.6.
    found->draw(Canvas { p, box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), stroke, color, variable });
    return out;
}

QIcon icon(const QString &symbol, const QColor &color)
{
    // An unknown name gives a null QIcon, so the caller can test for it; a known one gets an
    // engine, which the QIcon then owns. An invalid colour means the text colour.
    const Symbol *found = find(symbol);
    if (!found)
        return {};
    // The text colour is the one of now, as when the picture was made at once.
    return QIcon(new LazySymbolEngine(symbol, color.isValid() ? color : textColor()));
}

// Applies to images and icons resolved from now on. Icons that already have their picture keep it,
// and nothing is repainted from here.
void setThemeIconsEnabled(bool enabled)
{
    themeEnabled() = enabled;
}

} // namespace VLSymbolIcons
