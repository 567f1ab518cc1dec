#include "Velmora/ui/SymbolIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

// What a drawing gets: the glyph's box in points, the stroke width of a medium weight, the colour
// and the variable level (absent: everything lit).
struct Canvas {
    QPainter &p;
    QRectF box;
    qreal stroke;
    QColor color;
    std::optional<double> variable;

    QPointF at(qreal x, qreal y) const { return { box.left() + x * box.width(), box.top() + y * box.height() }; }
    QRectF rect(qreal x, qreal y, qreal w, qreal h) const
    {
        return { at(x, y), QSizeF(w * box.width(), h * box.height()) };
    }
    void pen(qreal alpha = 1) const
    {
        QColor c = color;
        c.setAlphaF(c.alphaF() * alpha);
        p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    void fill() const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    // Part `index` of `count` of a variable glyph is lit when the level reaches its share.
    qreal level(int index, int count) const
    {
        if (!variable)
            return 1;
        return *variable >= double(index) / count - 1e-9 ? 1 : 0.25;
    }
    void polyline(std::initializer_list<QPointF> points) const
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &pt : points) {
            const QPointF q = at(pt.x(), pt.y());
            first ? path.moveTo(q) : path.lineTo(q);
            first = false;
        }
        p.drawPath(path);
    }
    // An arc around the centre (x, y) of radius r (in box heights), `span` degrees about `mid`.
    void arc(qreal x, qreal y, qreal r, qreal mid, qreal span) const
    {
        const QPointF c = at(x, y);
        const qreal rr = r * box.height();
        p.drawArc(QRectF(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr), int((mid - span / 2) * 16), int(span * 16));
    }
    void arrowDown(qreal x, qreal top, qreal bottom, qreal head) const
    {
        polyline({ { x, top }, { x, bottom } });
        polyline({ { x - head, bottom - head }, { x, bottom }, { x + head, bottom - head } });
    }
};

struct Symbol {
    const char *name;
    qreal aspect; // width / height
    std::array<const char *, 3> theme;
    std::function<void(const Canvas &)> draw;
};

void radioWaves(const Canvas &c, bool left)
{
    const qreal cx = 0.5;
    for (int i = 1; i <= 2; ++i) {
        c.pen(c.level(i, 2));
        const qreal r = 0.2 + 0.22 * i;
        c.arc(cx, 0.5, r, 0, 90);
        if (left)
            c.arc(cx, 0.5, r, 180, 90);
    }
}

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
        { "checkmark.circle.fill", 1.0, { "emblem-ok-symbolic", "emblem-default", nullptr },
            [](const Canvas &c) {
                c.fill();
                c.p.drawEllipse(c.rect(0, 0, 1, 1));
                // The tick is cut out of the disc, as the filled symbol shows it.
                c.p.setCompositionMode(QPainter::CompositionMode_Clear);
                c.pen();
                c.polyline({ { 0.28, 0.52 }, { 0.44, 0.7 }, { 0.73, 0.32 } });
                c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } },
        { "paperplane", 1.05, { "mail-send-symbolic", "document-send-symbolic", nullptr },
            [](const Canvas &c) {
                c.pen();
                c.polyline({ { 0.05, 0.45 }, { 0.95, 0.06 }, { 0.6, 0.94 }, { 0.44, 0.6 }, { 0.05, 0.45 } });
                c.polyline({ { 0.44, 0.6 }, { 0.95, 0.06 } });
            } },
        { "arrow.clockwise", 0.9, { "view-refresh-symbolic", nullptr, nullptr },
            [](const Canvas &c) {
                c.pen();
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
                path.moveTo(c.at(0.35, 0.6));
                path.cubicTo(c.at(0.35, 1.0), c.at(0.8, 1.0), c.at(0.8, 0.72));
                c.p.drawPath(path);
                const qreal r = 0.1 * c.box.height();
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
    };
    return symbols;
}

const Symbol *find(const QString &name)
{
    for (const Symbol &symbol : table()) {
        if (name == QLatin1String(symbol.name))
            return &symbol;
    }
    return nullptr;
}

bool &themeEnabled()
{
    static bool enabled = true;
    return enabled;
}

// The desktop theme's fitting icon, when it has one.
std::optional<std::pair<QIcon, bool>> themeIcon(const Symbol &symbol)
{
    if (!themeEnabled())
        return std::nullopt;
    for (const char *name : symbol.theme) {
        if (!name)
            break;
        const QString themeName = QLatin1String(name);
        if (QIcon::hasThemeIcon(themeName))
            return std::make_pair(QIcon::fromTheme(themeName), themeName.endsWith(QLatin1String("-symbolic")));
    }
    return std::nullopt;
}

QColor textColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

} // namespace

namespace VLSymbolIcons {

bool known(const QString &symbol)
{
    return find(symbol) != nullptr;
}

QStringList names()
{
    QStringList out;
    for (const Symbol &symbol : table())
        out << QLatin1String(symbol.name);
    return out;
}

QSizeF size(const QString &symbol, qreal pointSize)
{
    const Symbol *found = find(symbol);
    if (!found)
        return {};
    return { pointSize * found->aspect, pointSize };
}

QImage canvas(const QSizeF &points, qreal scale)
{
    QImage out(QSize(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    return out;
}

QImage image(const QString &symbol, qreal pointSize, const QColor &color, std::optional<double> variable, qreal scale)
{
    const Symbol *found = find(symbol);
    if (!found || pointSize <= 0 || scale <= 0)
        return {};
    const QSizeF points = size(symbol, pointSize);
    QImage out = VLSymbolIcons::canvas(points, scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), points);
    if (const auto theme = themeIcon(*found); theme && !variable) {
        const qreal side = std::min(points.width(), points.height());
        const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        theme->first.paint(&p, square.toAlignedRect());
        if (theme->second) {
            // Symbolic theme icons are shapes: they take the asked colour like the drawn glyphs.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(box, color);
        }
        return out;
    }
    // Inset by half a stroke so that round caps stay inside the image.
    const qreal stroke = std::max(0.8, pointSize * 0.1);
    found->draw(Canvas { p, box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), stroke, color, variable });
    return out;
}

QIcon icon(const QString &symbol, const QColor &color)
{
    const Symbol *found = find(symbol);
    if (!found)
        return {};
    if (const auto theme = themeIcon(*found))
        return theme->first;
    const QColor ink = color.isValid() ? color : textColor();
    QIcon out;
    for (const qreal points : { 16.0, 32.0 }) {
        // Square pixmaps, the glyph centred: menus line their icons up in a square column.
        QImage glyph = image(symbol, points / std::max<qreal>(1, found->aspect), ink, std::nullopt, 2);
        QImage square(QSize(int(points * 2), int(points * 2)), QImage::Format_ARGB32_Premultiplied);
        square.setDevicePixelRatio(2);
        square.fill(Qt::transparent);
        QPainter p(&square);
        const QSizeF g = glyph.deviceIndependentSize();
        p.drawImage(QPointF((points - g.width()) / 2, (points - g.height()) / 2), glyph);
        p.end();
        out.addPixmap(QPixmap::fromImage(square));
    }
    return out;
}

void setThemeIconsEnabled(bool enabled)
{
    themeEnabled() = enabled;
}

} // namespace VLSymbolIcons
