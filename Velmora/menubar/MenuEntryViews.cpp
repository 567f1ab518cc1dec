/*
 * Turns menu entries into the widgets of a menu panel. VLMenuEntryView picks a widget by the
 * entry's kind, and a submenu entry holds further entry views of its own, one depth deeper. Clicks
 * run back through callbacks that hold the store in a guarded pointer: rows call callAct, toggles
 * write their own value and then call callChanged, and submenu headers edit the store's set of
 * open submenus, whose change signal makes the view redraw itself open or closed. Colours are
 * resolved while painting, and margins and sizes are recomputed through vlFollowLook, so a change
 * of look needs no new widgets.
 */
#include "Velmora/menubar/MenuEntryViews.h"

#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/menubar/MenuStore.h"
#include "Velmora/menubar/MenuTiles.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Measuring and painting of a row both use these numbers, so changing one keeps the two in step.
// The icon slot is wider than the 13 point glyph centred in it, so titles start at the same x
// whatever the symbol's width.
constexpr qreal rowPadX = 10;
constexpr qreal iconSlot = 18;
constexpr qreal rowSpacing = 8;
constexpr qreal minGap = 6;

// The platform's fixed system colours of the tones that are not status colours.
QColor systemTone(VLMenuTone tone, bool dark)
{
    switch (tone) {
    case VLMenuTone::yellow:
        return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case VLMenuTone::orange:
        return VLSystemColor::orange(dark);
    case VLMenuTone::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case VLMenuTone::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case VLMenuTone::gray:
        return QColor(142, 142, 147);
    case VLMenuTone::green:
    case VLMenuTone::red:
        break;
    }
    // An invalid colour. Both callers take green and red from the status tokens before they come
    // here, and a new caller has to do the same.
    return {};
}

// An info line's dot: the status tones follow the look; the others are the system colours of
// the scheme the dot is drawn in, the dark palette being the one whose text is lighter than its
// background.
VLLiveColor infoDotColor(VLMenuTone tone)
{
    if (tone == VLMenuTone::green)
        return VLTokens::status().good;
    if (tone == VLMenuTone::red)
        return VLTokens::status().bad;
    // The tone is captured by value because the live colour is resolved later, long after this
    // call has returned.
    return vlLive([tone](const VLPalette &p) {
        return VLRGB::fromColor(systemTone(tone, p.text.luminance() > p.bg.luminance()));
    });
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Renders at two pixels per point or more, even on a screen with ratio 1, where the image is then
// scaled down as it is drawn. That is why the painters that draw glyphs turn on smooth pixmap
// transformation.
QImage glyph(const QString &symbol, qreal points, const QColor &color, const QWidget *on)
{
    return VLSymbolIcons::image(symbol, points, color, std::nullopt, std::max<qreal>(2, on->devicePixelRatioF()));
}

// Draws a glyph centred in a box.
void drawGlyph(QPainter &p, const QImage &image, const QRectF &box)
{
    if (image.isNull())
        return;
    // The size in points, not pixels: an image 26 pixels wide with ratio 2 takes 13 points of the
    // box.
    const QSizeF size = image.deviceIndependentSize();
    p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
}

// While an info line's text is cut to its two lines, its row carries the whole line as tooltip
// and accessible name, so the end of the line (a savings line's stale mark comes last) can
// still be read; a line shown whole carries neither. The text is cut or not as the row's width
// and font come and go.
class WholeLineWhenCut final : public QObject
{
public:
    // Parented to the label, so it lives exactly as long as the text it watches. The row is held
    // unguarded and must not die before the label; an entry view meets this because the label
    // becomes its descendant.
    WholeLineWhenCut(VLLabel *text, QWidget *row)
        : QObject(text)
        , m_text(text)
        , m_row(row)
    {
        text->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            sync();
        // The event is only observed: the label still has to handle its own resize or font change.
        return false;
    }

private:
    void sync()
    {
        // The width left for the text itself, without the contents margins and the label's margin
        // on both sides. It has to match the label's own wrapping width, or the comparison below
        // would judge other line breaks than the ones on screen.
        const QMargins m = m_text->contentsMargins();
        const int width = m_text->width() - m.left() - m.right() - 2 * m_text->margin();
        // Wrapping takes only spaces away; a cut takes words and puts "…" in their place.
        static const QRegularExpression space(QStringLiteral("\\s"));
        const QString whole = m_text->text();
        // Both texts are compared without white space. "Saved 5 GB today" wrapped after "GB" joins
        // to "Saved5GBtoday" and equals the whole, so nothing is cut; "Saved 5 GB…" differs, and
        // the whole line becomes the tooltip.
        const QString shown = m_text->shownLines(std::max(1, width)).join(QString()).remove(space);
        const QString line = shown == QString(whole).remove(space) ? QString() : whole;
        // The two properties are set together, so the tooltip stands for both. Resizes that change
        // nothing send no change events.
        if (m_row->toolTip() != line) {
            m_row->setToolTip(line);
            m_row->setAccessibleName(line);
        }
    }

    VLLabel *m_text;
    QWidget *m_row;
};

} // namespace

QColor vlMenuToneColor(std::optional<VLMenuTone> tone, bool dark)
{
    // No tone means the accent colour, not gray.
    if (!tone)
        return Look::accentColor().resolve(dark);
    if (*tone == VLMenuTone::green)
        return VLTokens::status().good.resolve(dark);
    if (*tone == VLMenuTone::red)
        return VLTokens::status().bad.resolve(dark);
    return systemTone(*tone, dark);
}

// A name the icon set does not know becomes the placeholder, so a row with a mistyped symbol still
// shows a glyph.
QString vlMenuSymbol(const std::optional<QString> &symbol, const QString &bundle)
{
    const QString name = VLAppSymbols::resolve(symbol, bundle);
    return VLSymbolIcons::known(name) ? name : VLAppSymbols::placeholder;
}

// ---- symbol view

VLMenuSymbolView::VLMenuSymbolView(const QString &symbol, qreal pointSize, Ink ink, QSize frame, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_ink(std::move(ink))
    , m_frame(frame)
{
    setFixedSize(frame);
    // Clicks and hovering pass through to the row beneath, which is the widget that reacts to
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    vlFollowLook(this);
}

void VLMenuSymbolView::setInk(Ink ink)
{
    m_ink = std::move(ink);
    update();
}

void VLMenuSymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The ink is asked again at each paint, with the scheme of the moment. A row can therefore
    // recolour its symbol by changing what its ink function reads and repainting.
    drawGlyph(p, glyph(m_symbol, m_pointSize, m_ink(VLEnvironment::isDark(this)), this), QRectF(rect()));
}

// ---- pill

VLMenuPill::VLMenuPill(const QString &text, std::optional<VLMenuTone> tone, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
{
    setObjectName(QStringLiteral("vl-menu-pill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlFollowLook(this, [this] { updateGeometry(); });
}

QSizeF VLMenuPill::measure(const QString &text)
{
    // The font has to be the one paint() uses. The padding is 7 points at each side and 1.5 above
    // and below, so text measuring 30 by 14 gives a pill of 44 by 17.
    const QFontMetricsF fm(Look::shared().font(11, QFont::DemiBold));
    return { fm.horizontalAdvance(text) + 2 * 7, fm.height() + 2 * 1.5 };
}

void VLMenuPill::paint(QPainter &p, const QRectF &rect, const QString &text, std::optional<VLMenuTone> tone, bool dark)
{
    const QColor color = vlMenuToneColor(tone, dark);
    // Row buttons call this with their own painter in the middle of painting, so font, pen and
    // render hints are put back afterwards. The painter's opacity is left alone, which lets the
    // pill of a disabled row fade with the row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A radius of half the height gives fully round ends.
    p.fillPath(VLKit::continuousRect(rect, rect.height() / 2), withAlpha(color, 0.18));
    p.setFont(Look::shared().font(11, QFont::DemiBold));
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

QSize VLMenuPill::sizeHint() const
{
    // toSize() rounds to the nearest integer, so a width of 43.4 would become 43 and be too narrow
    // for the text; the extra point makes it 44.
    return measure(m_text).toSize() + QSize(1, 0);
}

void VLMenuPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_tone, VLEnvironment::isDark(this));
}

// ---- hover button

VLMenuHoverButton::VLMenuHoverButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // A click must not pull the keyboard focus away from the panel.
    setFocusPolicy(Qt::NoFocus);
}

void VLMenuHoverButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VLMenuHoverButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- row button

VLMenuButton::VLMenuButton(Fields fields, QWidget *parent)
    : VLMenuHoverButton(parent)
    , m_f(std::move(fields))
{
    setObjectName(QStringLiteral("vl-menu-button"));
    // The title is painted from the fields; the button's own text is what assistive tools read as
    // its name.
    setText(m_f.title);
    setEnabled(m_f.enabled);
    setToolTip(m_f.hint.value_or(QString()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_f.enabled && m_f.run)
            m_f.run();
    });
    // Font height and padding come from the look, so the layout has to ask for the row's size
    // again.
    vlFollowLook(this, [this] { updateGeometry(); });
}

void VLMenuButton::setChevron(const std::optional<QString> &chevron)
{
    m_f.chevron = chevron;
    update();
}

QString VLMenuButton::shownSymbol() const
{
    // The row's own symbol wins and the bundle is the fallback. With neither the result is empty,
    // which parts() and paintEvent() take as no glyph.
    if (m_f.symbol || !m_f.bundle.isEmpty())
        return vlMenuSymbol(m_f.symbol, m_f.bundle);
    return QString();
}

namespace {

struct ButtonParts {
    qreal padY;
    qreal icon; // width of the icon slot, 0 for none
    qreal pill; // 0 for none
    qreal value;
    qreal chevron;
    qreal height;
};

// Measures a row once for the size hints and for painting, so that what is reserved is what gets
// drawn. Parts that are absent stay 0 from the value initialisation.
ButtonParts parts(const VLMenuButton::Fields &f, const QString &shown)
{
    const Look &look = Look::shared();
    ButtonParts out {};
    out.padY = look.space(6);
    // A row at depth 0 keeps the slot even without a symbol, so that its title lines up with its
    // neighbours. A nested row without one starts its title at the left padding.
    out.icon = (!shown.isEmpty() || f.depth == 0) ? iconSlot : 0;
    const QFontMetricsF title(look.font(13));
    qreal content = std::max<qreal>(title.height(), 13);
    if (f.pill) {
        const QSizeF pill = VLMenuPill::measure(*f.pill);
        out.pill = pill.width();
        content = std::max(content, pill.height());
    }
    if (f.value) {
        const QFontMetricsF value(look.font(12));
        out.value = value.horizontalAdvance(*f.value);
        content = std::max(content, value.height());
    }
    if (f.chevron)
        out.chevron = VLSymbolIcons::size(*f.chevron, 10).width();
    // The tallest part sets the height: a title of 16, a pill of 17 and padding of 6 give 17 + 12
    // = 29. Rounding up keeps fractional font heights from being clipped.
    out.height = std::ceil(content + 2 * out.padY);
    return out;
}

// Each part that is present brings one spacing with it: a pill of 40 and a chevron of 10 take 48 +
// 18 = 66.
qreal trailing(const ButtonParts &p)
{
    qreal w = 0;
    for (const qreal part : { p.pill, p.value, p.chevron }) {
        if (part > 0)
            w += rowSpacing + part;
    }
    return w;
}

} // namespace

QSize VLMenuButton::sizeHint() const
{
    const ButtonParts p = parts(m_f, shownSymbol());
    const qreal title = QFontMetricsF(Look::shared().font(13)).horizontalAdvance(m_f.title);
    // With an icon, a title of 60 and trailing parts of 66 the width is 20 + 26 + 60 + 8 + 6 + 66
    // = 186. Painting at that width starts the title at 36 and leaves it 68 points, so it is not
    // elided.
    const qreal w = 2 * rowPadX + (p.icon > 0 ? p.icon + rowSpacing : 0) + title + rowSpacing + minGap + trailing(p);
    return { int(std::ceil(w)), int(p.height) };
}

QSize VLMenuButton::minimumSizeHint() const
{
    const ButtonParts p = parts(m_f, shownSymbol());
    // Reserves 24 points for the title instead of its full width. In a narrow panel the title is
    // elided while pill, value and chevron keep their size.
    const qreal w = 2 * rowPadX + (p.icon > 0 ? p.icon + rowSpacing : 0) + 24 + rowSpacing + minGap + trailing(p);
    return { int(std::ceil(w)), int(p.height) };
}

void VLMenuButton::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const Look &look = Look::shared();
    const QString shown = shownSymbol();
    // The qualifier is needed because the local variable hides the function of the same name.
    const ButtonParts parts = ::parts(m_f, shown);
    const bool lit = m_hover && m_f.enabled;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (lit)
        p.fillPath(
            VLKit::continuousRect(QRectF(rect()), look.corner(8)), withAlpha(look.accentColor().resolve(dark), 0.2));
    // Applies to all that is drawn from here on, the pill included. The hover background comes
    // earlier but is drawn only for enabled rows, where the opacity is 1.
    p.setOpacity(m_f.enabled ? 1 : 0.45);

    const qreal midY = height() / 2.0;
    qreal x = rowPadX;
    if (parts.icon > 0) {
        if (!shown.isEmpty()) {
            const QColor ink = lit ? look.accentColor().resolve(dark) : look.dimColor().resolve(dark);
            drawGlyph(p, glyph(shown, 13, ink, this), QRectF(x, midY - 9, iconSlot, 18));
        }
        // Advances even when no glyph was drawn, which is what keeps an empty slot visible as
        // indentation.
        x += iconSlot + rowSpacing;
    }

    // The trailing parts from the right edge inwards: chevron, value, pill.
    qreal right = width() - rowPadX;
    if (m_f.chevron) {
        const QImage chevron = VLSymbolIcons::image(
            *m_f.chevron, 10, look.dimColor().resolve(dark), std::nullopt, std::max<qreal>(2, devicePixelRatioF()));
        drawGlyph(p, chevron, QRectF(right - parts.chevron, midY - 6, parts.chevron, 12));
        // After each part the edge moves left by that part and one spacing, the same sum
        // trailing() reserves. The order of these blocks is therefore the order on screen, from
        // right to left.
        right -= parts.chevron + rowSpacing;
    }
    if (m_f.value) {
        p.setFont(look.font(12));
        p.setPen(look.dimColor().resolve(dark));
        // The box is one point wider than the measured text, as slack for fractional widths.
        p.drawText(
            QRectF(right - parts.value, 0, parts.value + 1, height()), Qt::AlignRight | Qt::AlignVCenter, *m_f.value);
        right -= parts.value + rowSpacing;
    }
    if (m_f.pill) {
        const QSizeF size = VLMenuPill::measure(*m_f.pill);
        VLMenuPill::paint(p, QRectF(right - size.width(), midY - size.height() / 2, size.width(), size.height()),
            *m_f.pill, m_f.tone, dark);
        right -= size.width() + rowSpacing;
    }

    const QFont font = look.font(13);
    // The title gets what the trailing parts leave over. The clamp keeps the width from going
    // negative when the row is narrower than its fixed parts.
    const qreal room = std::max<qreal>(0, right - minGap - x);
    p.setFont(font);
    p.setPen(look.textColor().resolve(dark));
    const QString title = QFontMetricsF(font).elidedText(m_f.title, Qt::ElideRight, room);
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

// ---- toggle row

VLMenuToggleRow::VLMenuToggleRow(const VLMenuToggle &t, int depth, std::function<void()> changed, QWidget *parent)
    : QWidget(parent)
    , m_t(t)
    , m_changed(std::move(changed))
{
    Q_UNUSED(depth)
    setObjectName(QStringLiteral("vl-menu-toggle"));
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(int(rowSpacing));
    if (m_t.symbol) {
        // The ink reads this row's hover flag through the captured pointer. That holds because the
        // symbol view is a child of the row and goes with it.
        row->addWidget(new VLMenuSymbolView(
            vlMenuSymbol(m_t.symbol, QString()), 13,
            [this](bool dark) { return (m_hover ? Look::accentColor() : Look::dimColor()).resolve(dark); },
            QSize(int(iconSlot), 16)));
    } else {
        row->addSpacing(int(iconSlot));
    }
    // The platform's switch style: the title leads, the small switch sits at the trailing edge.
    m_title = new VLLabel(m_t.title);
    m_title->setObjectName(QStringLiteral("vl-menu-toggle-title"));
    // A title that contains "<" or "&" is shown as written, not read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setLookFont(13);
    row->addWidget(m_title, 1);
    // Without a getter the switch starts off.
    m_toggle = new VLMiniSwitch(m_t.isOn ? m_t.isOn() : false);
    m_toggle->setObjectName(QStringLiteral("vl-menu-switch"));
    m_toggle->setAccessibleName(m_t.title);
    // The panel handles the keyboard itself; its rows take no focus.
    m_toggle->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // Listens to clicked, not toggled: setChecked() below emits toggled only, so correcting the
    // switch does not come back here. If the owner refuses to turn on, the click shows on,
    // set(true) is ignored, isOn() gives false and the switch returns to off.
    connect(m_toggle, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_t.set)
            m_t.set(on);
        // The switch shows what the owner holds now, which may have refused the change.
        if (m_t.isOn)
            m_toggle->setChecked(m_t.isOn());
        // Last: the panel may rebuild its rows, this one among them.
        if (m_changed)
            m_changed();
    });
    vlFollowLook(this, [this, row] {
        const int padY = int(std::lround(Look::shared().space(4)));
        row->setContentsMargins(int(rowPadX), padY, int(rowPadX), padY);
    });
}

void VLMenuToggleRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    // Repainting the row also repaints the symbol on top of it, so its ink follows the hover flag
    // without a call of its own.
    update();
    QWidget::enterEvent(event);
}

void VLMenuToggleRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void VLMenuToggleRow::paintEvent(QPaintEvent *)
{
    if (!m_hover)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    p.fillPath(VLKit::continuousRect(QRectF(rect()), Look::shared().corner(8)),
        withAlpha(Look::accentColor().resolve(dark), 0.12));
}

// ---- entry view

VLMenuEntryView::VLMenuEntryView(const VLMenuEntry &entry, VLMenuStore *store, int depth, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_store(store)
    , m_depth(depth)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("vl-menu-entry"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The panel may widen an entry but must not stretch its height to fill spare room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The kind tells which accessor holds a value, so each case dereferences only its own. Widgets
    // made here without a parent are adopted when the layout takes them.
    switch (entry.kind()) {
    case VLMenuEntry::Kind::header: {
        auto *label = new VLLabel(entry.asHeader()->title);
        label->setObjectName(QStringLiteral("vl-menu-header"));
        label->setInk(Look::dimColor());
        label->setLookFont(11, QFont::DemiBold);
        m_layout->addWidget(label);
        vlFollowLook(this, [this] {
            const Look &look = Look::shared();
            m_layout->setContentsMargins(
                int(rowPadX), int(std::lround(look.space(6))), int(rowPadX), int(std::lround(look.space(2))));
        });
        break;
    }
    case VLMenuEntry::Kind::info:
        buildInfo(*entry.asInfo());
        break;
    case VLMenuEntry::Kind::action: {
        // Copied, because the click callback is kept by the button and must not refer to the
        // caller's entry.
        const VLMenuRow row = *entry.asAction();
        // The button may outlive the store; the guarded pointer turns a late click into nothing.
        QPointer<VLMenuStore> weak = store;
        VLMenuButton::Fields f;
        f.symbol = row.symbol;
        f.title = row.title;
        f.pill = row.pill;
        f.tone = row.tone;
        f.value = row.value;
        f.enabled = row.enabled;
        f.depth = depth;
        // Lets a row without a symbol of its own show the one of the app its id belongs to.
        f.bundle = VLAppSymbols::bundle(row.id);
        // A row without a hint shows no tooltip, whatever its command key.
        f.hint = row.hint ? std::optional(row.helpText()) : std::nullopt;
        f.run = [weak, row] {
            if (weak)
                weak->callAct(row);
        };
        m_layout->addWidget(new VLMenuButton(std::move(f)));
        break;
    }
    case VLMenuEntry::Kind::toggle: {
        QPointer<VLMenuStore> weak = store;
        // The toggle writes its value through its own setter; the store only hears afterwards that
        // something changed.
        m_layout->addWidget(new VLMenuToggleRow(*entry.asToggle(), depth, [weak] {
            if (weak)
                weak->callChanged();
        }));
        break;
    }
    case VLMenuEntry::Kind::submenu:
        buildSubmenu(*entry.asSubmenu());
        break;
    case VLMenuEntry::Kind::tiles: {
        QPointer<VLMenuStore> weak = store;
        m_layout->addWidget(new VLMenuTiles(entry.asTiles()->rows, [weak](const VLMenuRow &row) {
            if (weak)
                weak->callAct(row);
        }));
        break;
    }
    case VLMenuEntry::Kind::chart:
        m_layout->addWidget(new VLMenuChartView(*entry.asChart()));
        break;
    case VLMenuEntry::Kind::separator: {
        auto *line = new VLMenuDivider;
        m_layout->addWidget(line);
        vlFollowLook(this, [this] {
            const int padY = int(std::lround(Look::shared().space(5)));
            m_layout->setContentsMargins(6, padY, 6, padY);
        });
        break;
    }
    }
}

void VLMenuEntryView::buildInfo(const VLMenuEntry::Info &info)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(int(rowSpacing));
    // A tone wins over a symbol, so a line with both shows only the dot. A line with neither gets
    // no slot, and its text starts at the left padding.
    if (info.tone) {
        const VLMenuTone tone = *info.tone;
        const VLLiveColor color = infoDotColor(tone);
        auto *frame = new QWidget;
        // The 9 point dot is centred in a frame as wide as the symbol slot, so text after a dot
        // and text after a symbol start at the same x.
        frame->setFixedWidth(int(iconSlot));
        auto *centre = new QHBoxLayout(frame);
        centre->setContentsMargins(0, 0, 0, 0);
        auto *dot = new VLStatusDot(color, 9);
        dot->setObjectName(QStringLiteral("vl-menu-info-dot"));
        centre->addWidget(dot, 0, Qt::AlignCenter);
        row->addWidget(frame, 0, Qt::AlignVCenter);
    } else if (info.symbol) {
        auto *icon = new VLMenuSymbolView(
            vlMenuSymbol(info.symbol, QString()), 12, [](bool dark) { return Look::dimColor().resolve(dark); },
            QSize(int(iconSlot), 16));
        icon->setObjectName(QStringLiteral("vl-menu-info-symbol"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *text = new VLLabel(info.text);
    text->setObjectName(QStringLiteral("vl-menu-info"));
    text->setWordWrap(true);
    // Two lines at most: a longer text ends the second with "…".
    text->setMaxLines(2);
    if (info.strong) {
        text->setLookFont(13, QFont::DemiBold);
        text->setInk(Look::textColor());
    } else {
        text->setLookFont(12);
        text->setInk(Look::dimColor());
    }
    row->addWidget(text, 1);
    // Not a leak: it belongs to the label.
    new WholeLineWhenCut(text, this);
    m_layout->addLayout(row);
    vlFollowLook(this, [this, text] {
        const Look &look = Look::shared();
        const int padY = int(std::lround(look.space(5)));
        // The indent comes on top of the 8 point margin each nested column adds. At depth 1 the
        // text row starts at 8 + 10 + 14 = 32 points from the parent's edge.
        m_layout->setContentsMargins(int(rowPadX + 14 * m_depth), padY, int(rowPadX), padY);
        // The height follows the width the panel gives, not a guess at a narrow one.
        text->setMinimumSize(1, int(std::ceil(QFontMetricsF(text->font()).lineSpacing())));
    });
}

bool VLMenuEntryView::isOpen() const
{
    const VLMenuSub *sub = m_entry.asSubmenu();
    if (!sub || !m_store)
        return false;
    // Any query that is not blank counts as open without touching the stored set, so clearing the
    // search brings back the submenus the user had opened.
    return !m_store->query().trimmed().isEmpty() || m_store->openSub().contains(sub->id);
}

void VLMenuEntryView::buildSubmenu(const VLMenuSub &sub)
{
    VLMenuButton::Fields f;
    f.symbol = sub.symbol;
    f.title = sub.title;
    f.pill = sub.pill;
    f.tone = sub.tone;
    f.depth = m_depth;
    // Only the store is changed here. The view follows when openSubChanged calls syncSubmenu(), so
    // a change made elsewhere takes the same path. A click during a search removes the id, yet the
    // submenu stays drawn open until the query is cleared.
    f.run = [this, id = sub.id] {
        if (!m_store)
            return;
        // What was drawn decides: while searching every submenu is drawn open.
        if (m_shownOpen)
            m_store->removeOpenSub(id);
        else
            m_store->insertOpenSub(id);
    };
    m_subButton = new VLMenuButton(std::move(f));
    m_subButton->setObjectName(QStringLiteral("vl-menu-submenu"));
    m_layout->addWidget(m_subButton);
    // Runs after the header button is in the layout, since it sets the button's chevron and adds
    // the nested rows below it. There is no slide, so a submenu that is already open appears at
    // full height.
    syncSubmenu(false);
    if (m_store)
        connect(m_store, &VLMenuStore::openSubChanged, this, [this] { syncSubmenu(true); });
}

void VLMenuEntryView::syncSubmenu(bool animate)
{
    const bool open = isOpen();
    // Has to be worked out before m_shownOpen is overwritten. The signal also arrives when another
    // submenu changes; this one then goes from open to open and does not slide again.
    const bool opening = open && !m_shownOpen;
    m_shownOpen = open;
    m_subButton->setChevron(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    // Nested rows are built at the first opening and only hidden later, so a closed submenu costs
    // one button. The recursion ends at submenus that are closed or have no submenus inside.
    if (open && !m_nested) {
        m_nested = new QWidget;
        m_nested->setObjectName(QStringLiteral("vl-menu-nested"));
        auto *column = new QVBoxLayout(m_nested);
        column->setContentsMargins(8, 0, 0, 0);
        column->setSpacing(0);
        for (const VLMenuEntry &nested : VLMenuModel::normalized(m_entry.asSubmenu()->rows))
            column->addWidget(new VLMenuEntryView(nested, m_store, m_depth + 1));
        m_layout->addWidget(m_nested);
    }
    // Never opened so far, so there is nothing to hide.
    if (!m_nested)
        return;
    m_nested->setVisible(open);
    if (opening && animate) {
        // The nested rows slide in over 0.15 s, easing out.
        auto *slide = new QPropertyAnimation(m_nested, "maximumHeight", m_nested);
        slide->setDuration(150);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(0);
        // At least 1, so that the slide has a positive end even when the submenu has no rows.
        slide->setEndValue(std::max(1, m_nested->sizeHint().height()));
        // Lifts the cap once the slide is over. If it stayed, a submenu opened further inside or a
        // larger font would be cut off at the height measured here.
        connect(slide, &QPropertyAnimation::finished, m_nested,
            [nested = m_nested] { nested->setMaximumHeight(QWIDGETSIZE_MAX); });
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (open) {
        // Shown without a slide, so no height limit may remain.
        m_nested->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}
