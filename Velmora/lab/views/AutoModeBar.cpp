/*
 * Draws a two-way switch whose state lives in the decision store, not in the options. A click only
 * calls the store's setModeA(); the rings move when the store emits changed, which runs refresh(),
 * and that reads the mode and passes it to both options. An option paints itself from its on flag
 * and leaves the disabled look to the bar, which fades as a whole. The store is held by reference
 * and must outlive the bar.
 */
#include "Velmora/lab/views/AutoModeBar.h"

#include "Velmora/lab/DecisionStore.h"
#include "Velmora/lab/Decisions.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int glyphPoints = 12;
constexpr int gap = 5;
} // namespace

VLModeOption::VLModeOption(const QString &key, const QString &title, const QString &help, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(key + QStringLiteral(" · ") + title);
    setToolTip(help);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    vlFollowLook(this);
}

QFont VLModeOption::textFont() const
{
    return VLKitFonts::system(12, m_on ? QFont::DemiBold : QFont::Normal);
}

void VLModeOption::setOn(bool on)
{
    // refresh() calls this on every store change, also when this option's state stays the same;
    // such calls end here without a repaint.
    if (m_on == on)
        return;
    m_on = on;
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    updateGeometry();
    update();
}

QSize VLModeOption::sizeHint() const
{
    // The width of the semibold text, so the bar does not shift when the mode changes.
    const QFontMetrics metrics(VLKitFonts::system(12, QFont::DemiBold));
    // The last 4 is the 2-point inset that paintEvent() takes off each side. With text 80 wide and
    // 15 high this gives 12 + 5 + 80 + 4 = 101 by 15 + 4 = 19.
    return { glyphPoints + gap + metrics.horizontalAdvance(text()) + 4, std::max(glyphPoints, metrics.height()) + 4 };
}

void VLModeOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    if (isDown())
        p.setOpacity(0.7);
    const QColor ink = m_on ? Look::accentColor().resolve(dark) : VLSystemColor::secondaryLabel(dark);
    const QImage glyph
        = VLSymbolIcons::image(m_on ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), glyphPoints,
            ink, {}, devicePixelRatioF(), VLSymbolIcons::Theme::knownOnly);
    const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The size in points, not pixels: an image 24 pixels wide that carries a ratio of 2 counts as
    // 12, so the text starts 17 points after the inner edge.
    const QSizeF glyphSize = glyph.deviceIndependentSize();
    p.drawImage(QPointF(inner.left(), inner.center().y() - glyphSize.height() / 2), glyph);
    p.setFont(textFont());
    p.setPen(VLSystemColor::label(dark));
    p.drawText(inner.adjusted(glyphSize.width() + gap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        text());
    // Back to full strength, so the focus mark is not faded along with a pressed option.
    p.setOpacity(1);
    vlPaintFocus(p, this, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4);
}

VLAutoModeBar::VLAutoModeBar(VLDecisionStore &store, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto *caption = new VLLabel(QStringLiteral("Решения:"), this);
    caption->setObjectName(QStringLiteral("vlModeCaption"));
    caption->setFont(VLKitFonts::system(11, QFont::DemiBold));
    caption->setInk(VLInk(VLInkLevel::secondary));
    row->addWidget(caption, 0, Qt::AlignVCenter);

    m_a = opt(QStringLiteral("A"), VLDecisions::titleA, VLDecisions::helpA, [this] { m_store.setModeA(true); });
    m_a->setObjectName(QStringLiteral("vlModeA"));
    m_b = opt(QStringLiteral("B"), VLDecisions::titleB, VLDecisions::helpB, [this] { m_store.setModeA(false); });
    m_b->setObjectName(QStringLiteral("vlModeB"));
    row->addWidget(m_a, 0, Qt::AlignVCenter);
    row->addWidget(m_b, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trailing) {
        // The bar becomes the parent, so it deletes this widget and its fade covers it too.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }

    m_fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_fade);

    connect(&m_store, &VLDecisionStore::changed, this, &VLAutoModeBar::refresh);
    // Needs both options and the effect in place; it shows the store's present state without
    // waiting for a change.
    refresh();
}

VLModeOption *VLAutoModeBar::opt(
    const QString &key, const QString &title, const QString &help, std::function<void()> action)
{
    auto *option = new VLModeOption(key, title, help, this);
    connect(option, &QAbstractButton::clicked, this, std::move(action));
    return option;
}

qreal VLAutoModeBar::rowOpacity() const
{
    return m_fade->opacity();
}

void VLAutoModeBar::refresh()
{
    const std::optional<QString> mode = m_store.autoMode();
    m_a->setOn(mode && m_store.modeA());
    // An empty optional equals no string, so B stays off until the mode is known.
    m_b->setOn(mode == QStringLiteral("off"));
    m_a->setEnabled(bool(mode));
    m_b->setEnabled(bool(mode));
    m_fade->setOpacity(mode ? 1.0 : 0.5);
}
