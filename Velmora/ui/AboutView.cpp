/*
 * Lays out an about panel as one centred column and paints the icon tile at its top. The panel's
 * constructor does all the work: it creates the parts, styles them, fills the notes panel and
 * stacks everything, so later changes go through the child widgets that the accessors hand out.
 * The tile takes its colours by two routes: the fill is resolved anew on each paint, while the
 * glow sits in a graphics effect that restyle() must recolour.
 */
#include "Velmora/ui/AboutView.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Panel.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

VLAboutTile::VLAboutTile(const std::optional<QImage> &icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setObjectName(QStringLiteral("vlAboutTile"));
    setFixedSize(side, side);
    // The widget takes ownership of the effect, so no pointer is kept; restyle() fetches it again
    // through graphicsEffect().
    auto *glow = new QGraphicsDropShadowEffect;
    glow->setBlurRadius(VLKit::shadowBlur(12));
    glow->setOffset(0, 6);
    setGraphicsEffect(glow);
    // Registered after the effect is installed, so that restyle() has something to colour whenever
    // it runs.
    vlFollowLook(this, [this] { restyle(); });
}

void VLAboutTile::restyle()
{
    // With the effect removed or replaced by another kind, there is no glow to colour and the tile
    // stays as it is.
    auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!glow)
        return;
    QColor c = Look::accentColor().resolve(VLEnvironment::isDark(this));
    c.setAlphaF(0.4f);
    glow->setColor(c);
}

void VLAboutTile::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side, side);
    const QPainterPath shape = VLKit::continuousRect(box, radius);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, Look::fillColor().resolve(dark));
    fill.setColorAt(1, Look::fill2Color().resolve(dark));
    painter.fillPath(shape, fill);
    if (m_icon && !m_icon->isNull()) {
        // The clip is set after the fill, so it limits only the icon and keeps a square picture's
        // corners inside the rounded shape.
        painter.setClipPath(shape);
        // Dividing by the pixel ratio gives the logical size: 168 × 168 pixels at ratio 2 count as
        // 84 × 84.
        const QSizeF logical = QSizeF(m_icon->size()) / m_icon->devicePixelRatio();
        painter.drawImage(VLKit::aspectFit(logical, box), *m_icon);
    }
}

VLAboutView::VLAboutView(const QString &name, const QString &version, const std::optional<QImage> &icon,
    const QString &text, const QStringList &lines, QWidget *parent)
    : QWidget(parent)
    , m_tile(new VLAboutTile(icon, this))
    , m_name(new VLLabel(name, this))
    , m_version(new VLLabel(VL::t(QStringLiteral("about.version")) + u' ' + version, this))
    , m_text(new VLLabel(text, this))
    , m_notes(new VLPanelFill(14, this))
    , m_footer(new VLLabel(VL::t(QStringLiteral("about.velmora")), this))
{
    setObjectName(QStringLiteral("vlAbout"));
    m_name->setObjectName(QStringLiteral("vlAboutName"));
    m_version->setObjectName(QStringLiteral("vlAboutVersion"));
    m_text->setObjectName(QStringLiteral("vlAboutText"));
    m_notes->setObjectName(QStringLiteral("vlAboutNotes"));
    m_footer->setObjectName(QStringLiteral("vlAboutFooter"));
    // As plain text, a name such as "<b>App</b>" appears as typed instead of being read as markup.
    for (VLLabel *label : { m_name, m_version, m_text, m_footer })
        label->setTextFormat(Qt::PlainText);

    // The name is in the platform's font, not the look's.
    m_name->setFont(VLKitFonts::system(20, QFont::Bold));
    m_version->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_version->setInk(VLInk(VLInkLevel::secondary));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWidthLimit(textWidth);
    m_text->setInk(VLInk(VLInkLevel::secondary));
    m_footer->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption2));
    m_footer->setInk(VLInk(VLInkLevel::tertiary));

    auto *notes = new QVBoxLayout(m_notes);
    notes->setContentsMargins(12, 12, 12, 12);
    notes->setSpacing(4);
    for (const QString &line : lines) {
        auto *note = new VLLabel(line, m_notes);
        note->setObjectName(QStringLiteral("vlAboutNote"));
        note->setTextFormat(Qt::PlainText);
        note->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
        // A long note wraps within the description's width instead of widening the panel.
        note->setWordWrap(true);
        // The limit is for the text alone: with the 12 margin on either side, the widest notes
        // panel is 444.
        note->setWidthLimit(textWidth);
        notes->addWidget(note);
    }
    // No notes: no panel and no gap where it would be.
    m_notes->setVisible(!lines.isEmpty());

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    // The stack keeps its own height and sits in the middle of a taller window.
    stack->addStretch(1);
    stack->addWidget(m_tile, 0, Qt::AlignHCenter);
    stack->addWidget(m_name, 0, Qt::AlignHCenter);
    stack->addWidget(m_version, 0, Qt::AlignHCenter);
    // The description takes the width offered up to its limit and stays centred in a wider window.
    stack->addWidget(m_text, 0, Qt::AlignHCenter);
    stack->addWidget(m_notes, 0, Qt::AlignHCenter);
    stack->addWidget(m_footer, 0, Qt::AlignHCenter);
    // Pairs with the stretch above the tile: equal factors split the spare height evenly, which
    // keeps the stack in the middle.
    stack->addStretch(1);
}
