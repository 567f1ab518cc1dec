/*
 * Builds a live sample of the look and applies the look to other widget trees. In the preview, a
 * look change runs restyle(), which settles the colour scheme first, then the spacing, the chip's
 * colour, the text scale and finally the geometry. Background, content and border are stacked by
 * hand as siblings rather than held in a layout, so the preview passes size changes on itself.
 * VLLookModifier does a similar job for any view from outside, through an event filter and the
 * look's changed signal.
 */
#include "Velmora/ui/Skins.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Card.h"
#include "Velmora/ui/Chip.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The title bar's red, yellow and green window dots.
class WindowDots final : public QWidget
{
public:
    explicit WindowDots(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("lookPreviewDots"));
        // Three dots and the two gaps between them: 3 × 9 + 2 × 6 = 39 wide, 9 high.
        setFixedSize(3 * side + 2 * gap, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = VLEnvironment::isDark(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor colors[] = { VLSystemColor::red(dark), VLSystemColor::yellow(dark), VLSystemColor::green(dark) };
        for (int i = 0; i < 3; ++i) {
            QColor c = colors[i];
            c.setAlphaF(0.85f);
            painter.setBrush(c);
            // The left edges fall at 0, 15 and 30, so the last dot ends exactly at the width of
            // 39.
            painter.drawEllipse(QRectF(i * (side + gap), 0, side, side));
        }
    }

private:
    static constexpr int side = 9;
    static constexpr int gap = 6;
};

// The rounded edge of the preview: its inner border, drawn over everything.
class PreviewBorder final : public QWidget
{
public:
    explicit PreviewBorder(VLLookPreview *preview)
        : QWidget(preview)
        , m_preview(preview)
    {
        // The border covers the whole preview, so without this it would take the clicks meant for
        // the switch and the buttons below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Radius and scheme are read from the preview on each paint, so the border keeps no copy
        // that could go stale.
        const auto edge = VLKit::strokeInside(QRectF(rect()), m_preview->cornerRadius(), 1);
        painter.strokePath(
            VLKit::continuousRect(edge.rect, edge.radius), QPen(VLSystemColor::primary(m_preview->isDark(), 0.12), 1));
    }

private:
    VLLookPreview *m_preview;
};

// Scales a base distance by the look's factor and rounds it to a whole pixel, since layout margins
// and spacings are integers.
int scaled(double base, double factor)
{
    return int(std::lround(VLKit::space(base, factor)));
}

} // namespace

VLMiniSwitch::VLMiniSwitch(bool on, QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(on);
    // Tab reaches the switch, but a click flips it without moving the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    vlFollowLook(this);
}

QSize VLMiniSwitch::sizeHint() const
{
    return { 26, 15 };
}

void VLMiniSwitch::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset turns the 26 × 15 hint into a track of 25 × 14, with end radius 7.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = track.height() / 2;
    if (isChecked())
        painter.setBrush(Look::accentColor().resolve(dark));
    else
        painter.setBrush(VLSystemColor::primary(dark, 0.12));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(track, r, r);
    // The knob leaves 1.5 around itself: in a track 14 high it is 11 across, its left edge at 2
    // when off and at 25.5 − 1.5 − 11 = 13 when on.
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    vlPaintFocus(painter, this, QRectF(rect()), height() / 2.0);
}

VLLookPreview::VLLookPreview(QWidget *parent)
    : QWidget(parent)
    , m_background(new VLBackground(this))
{
    setObjectName(QStringLiteral("vlLookPreview"));
    m_background->setObjectName(QStringLiteral("lookPreviewBackground"));

    // The sample keeps its natural height, centred in the preview: one squeezed smaller than
    // that is cut evenly at both edges by the rounded window rather than squeezed.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The sample's height depends on its width through wrapping text, so layouts have to ask
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("lookPreviewContent"));
    // The content sits in no layout of the preview; this filter is how the preview learns that the
    // sample's size needs have changed.
    m_content->installEventFilter(this);
    m_outer = new QVBoxLayout(m_content);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // The preview is only a first parent: adding the row to m_outer moves its widgets into
    // m_content, which owns that layout.
    titleRow->addWidget(new WindowDots(this));
    auto *title = new VLLabel(VL::t(QStringLiteral("look.pv.title")), this);
    title->setObjectName(QStringLiteral("lookPreviewTitle"));
    title->setLookFont(11, QFont::DemiBold);
    title->setInk(Look::dimColor());
    title->setContentsMargins(4, 0, 0, 0);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(new VLStatusDot(VLTokens::status().good, 8, this));
    m_outer->addLayout(titleRow);

    auto *cardContent = new QWidget;
    m_cardColumn = new QVBoxLayout(cardContent);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    auto *bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto *body = new VLLabel(VL::t(QStringLiteral("look.pv.body")));
    body->setObjectName(QStringLiteral("lookPreviewBody"));
    body->setLookFont(13, QFont::DemiBold);
    // Large text wraps inside the sample rather than widen what holds it.
    body->setWordWrap(true);
    body->setWidthLimit(QWIDGETSIZE_MAX);
    bodyRow->addWidget(body);
    bodyRow->addStretch(1);
    // The chip's text is the same in every language.
    m_chip = new VLChip(QStringLiteral("5 ГГц"));
    m_chip->setObjectName(QStringLiteral("lookPreviewChip"));
    bodyRow->addWidget(m_chip);
    m_cardColumn->addLayout(bodyRow);
    auto *dim = new VLLabel(VL::t(QStringLiteral("look.pv.dim")));
    dim->setObjectName(QStringLiteral("lookPreviewDim"));
    dim->setLookFont(11);
    dim->setInk(Look::dimColor());
    dim->setWordWrap(true);
    dim->setWidthLimit(QWIDGETSIZE_MAX);
    m_cardColumn->addWidget(dim);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 2, 0, 0);
    auto *primary = new QPushButton(VL::t(QStringLiteral("look.pv.button")));
    primary->setObjectName(QStringLiteral("lookPreviewButton"));
    VLPrimaryButtonStyle::apply(primary);
    auto *secondary = new QPushButton(VL::t(QStringLiteral("look.pv.second")));
    secondary->setObjectName(QStringLiteral("lookPreviewSecond"));
    VLSecondaryButtonStyle::apply(secondary);
    m_switch = new VLMiniSwitch(true);
    m_switch->setObjectName(QStringLiteral("lookPreviewSwitch"));
    m_buttons->addWidget(primary);
    m_buttons->addWidget(secondary);
    m_buttons->addStretch(1);
    m_buttons->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_cardColumn->addLayout(m_buttons);

    auto *card = new VLCard(12, cardContent, this);
    card->setObjectName(QStringLiteral("lookPreviewCard"));
    m_outer->addWidget(card);

    m_border = new PreviewBorder(this);
    // Done once all the children exist, which leaves the content between the background and the
    // border.
    m_background->lower();
    m_border->raise();

    // The shown scale and the animation are set up before vlFollowLook() is given restyle(),
    // because animateTextScale() reads both.
    m_shownScale = Look::shared().textScale();
    m_scaleAnimation = new QVariantAnimation(this);
    m_scaleAnimation->setDuration(150);
    m_scaleAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // While the animation runs, the labels are held at the passing value. At the target, or for a
    // value reported when it is not running, they are released to the look's own scale.
    connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownScale = value.toDouble();
        const bool done = m_scaleAnimation->state() != QAbstractAnimation::Running
            || qFuzzyCompare(m_shownScale, Look::shared().textScale());
        showTextScale(done ? std::nullopt : std::optional<double>(m_shownScale));
    });
    // Stopping the animation early does not emit finished, so this runs only when it reaches its
    // end; it clears any rounding left in the last step.
    connect(m_scaleAnimation, &QAbstractAnimation::finished, this, [this] {
        m_shownScale = Look::shared().textScale();
        showTextScale(std::nullopt);
    });
    vlFollowLook(this, [this] { restyle(); });
}

// Called on every restyle, so a change that leaves the text size alone returns at the first
// comparison. Otherwise the labels move from m_shownScale to the look's scale, or jump there when
// nobody can watch.
void VLLookPreview::animateTextScale()
{
    const double target = Look::shared().textScale();
    if (qFuzzyCompare(m_shownScale, target))
        return;
    // Nothing to watch: a hidden preview or a still picture shows the new size at once.
    if (!isVisible() || VLEnvironment::snapshot(this)) {
        m_scaleAnimation->stop();
        m_shownScale = target;
        showTextScale(std::nullopt);
        return;
    }
    // A change while one is under way starts from the size shown at that moment.
    m_scaleAnimation->stop();
    m_scaleAnimation->setStartValue(m_shownScale);
    m_scaleAnimation->setEndValue(target);
    m_scaleAnimation->start();
    // Holds the labels at the starting size; released labels would show the look's new scale at
    // once, before the animation has moved.
    showTextScale(m_shownScale);
}

void VLLookPreview::showTextScale(std::optional<double> scale)
{
    // The search goes through all depths, so it also finds the labels inside the card.
    for (VLLabel *label : findChildren<VLLabel *>())
        label->setTextScale(scale);
}

QSize VLLookPreview::sizeHint() const
{
    return m_content->sizeHint();
}

QSize VLLookPreview::minimumSizeHint() const
{
    // No minimum height, so a container may squeeze the preview and placeContent() then cuts the
    // sample; the width still has to fit the content.
    return { m_content->minimumSizeHint().width(), 0 };
}

int VLLookPreview::heightForWidth(int width) const
{
    // Without height-for-width in the content's layout the plain hint serves, so placeContent()
    // gets a usable height either way.
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

// Tells the container about the new size hint and refits the content at once, because the
// preview's own size may not change and then no resize would follow. Returning false lets the
// content's layout handle the request as well.
bool VLLookPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return false;
}

int VLLookPreview::outerSpacing() const
{
    return scaled(8, Look::shared().density());
}

int VLLookPreview::outerPadding() const
{
    return scaled(12, Look::shared().density());
}

int VLLookPreview::cardSpacing() const
{
    return scaled(4, Look::shared().density());
}

int VLLookPreview::buttonSpacing() const
{
    return scaled(8, Look::shared().density());
}

qreal VLLookPreview::cornerRadius() const
{
    return VLKit::corner(18, Look::shared().radiusScale());
}

bool VLLookPreview::isDark() const
{
    return VLEnvironment::isDark(this);
}

bool VLLookPreview::isOn() const
{
    return m_switch->isChecked();
}

// Run from restyle() and whenever the scheme around the preview or its parent changes. With
// neither a scheme in the look nor a parent, the preview's scheme is left unset.
void VLLookPreview::followScheme()
{
    // The look's own scheme wins; a look that follows the system takes the surroundings' scheme.
    std::optional<VLEnvironment::ColorScheme> scheme = Look::shared().colorScheme();
    if (!scheme && parentWidget())
        scheme = VLEnvironment::colorScheme(parentWidget());
    // Setting announces the change to this widget again, which then finds nothing to do.
    if (VLEnvironment::colorScheme(this) != scheme)
        VLEnvironment::setColorScheme(this, scheme);
}

void VLLookPreview::restyle()
{
    // Comes first because the chip below is given a plain colour, already resolved through
    // isDark().
    followScheme();
    const int padding = outerPadding();
    m_outer->setContentsMargins(padding, padding, padding, padding);
    m_outer->setSpacing(outerSpacing());
    m_cardColumn->setSpacing(cardSpacing());
    m_buttons->setSpacing(buttonSpacing());
    m_chip->setColor(Look::accentColor().resolve(isDark()));
    animateTextScale();
    // The size is the same, but new padding can change the content's natural height and the look
    // can change the radius. The null event marks this direct call and skips the base handler.
    resizeEvent(nullptr);
}

bool VLLookPreview::event(QEvent *event)
{
    if (event->type() == VLEnvironment::changeEvent() || event->type() == QEvent::ParentChange)
        followScheme();
    return QWidget::event(event);
}

void VLLookPreview::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_border->setGeometry(rect());
    placeContent();
    // The background is rounded like the window it stands for; the content sits inside the padding.
    m_background->setCornerRadius(cornerRadius());
}

void VLLookPreview::placeContent()
{
    // The natural height is kept whatever the preview's height. With 160 needed, a preview 200
    // high puts the content at y = 20, and one 100 high at y = −30, which cuts 30 from each edge.
    const int natural = heightForWidth(width());
    m_content->setGeometry(0, (height() - natural) / 2, width(), natural);
}

// The view must not be null. It becomes the parent of both the modifier and the background, so
// both are deleted with it.
VLLookModifier::VLLookModifier(QWidget *view, bool background)
    : QObject(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("vlLookModifier"));
    if (background) {
        m_background = new VLBackground(view);
        m_background->setObjectName(QStringLiteral("vlLookBackground"));
        m_background->lower();
        // Set here because later sizes arrive only through resize events, and the view may already
        // have its final size.
        m_background->setGeometry(view->rect());
    }
    view->installEventFilter(this);
    connect(&Look::shared(), &Look::changed, this, &VLLookModifier::refresh);
    refresh();
}

// Only observes: it returns false throughout, so the view still handles each event itself.
bool VLLookModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    if (m_background && event->type() == QEvent::Resize) {
        m_background->setGeometry(m_view->rect());
        // Lowered again so that it stays beneath the view's other children.
        m_background->lower();
    }
    // The tint is resolved in the scheme the view is drawn in, which its surroundings may change.
    if (event->type() == VLEnvironment::changeEvent() || event->type() == QEvent::ParentChange)
        tint();
    return false;
}

void VLLookModifier::refresh()
{
    const Look &look = Look::shared();
    QFont font = look.font(13);
    m_view->setFont(font);
    // A look that follows the system keeps the scheme the view's surroundings give it.
    std::optional<Look::ColorScheme> scheme = look.colorScheme();
    if (!scheme && m_view->parentWidget())
        scheme = VLEnvironment::colorScheme(m_view->parentWidget());
    if (VLEnvironment::colorScheme(m_view) != scheme)
        VLEnvironment::setColorScheme(m_view, scheme);
    // Has to follow the scheme change, since the tint is resolved for the scheme the view now has.
    tint();
}

void VLLookModifier::tint()
{
    QPalette palette = m_view->palette();
    const QColor tint = Look::fillColor().resolve(VLEnvironment::isDark(m_view));
    // An equal colour is enough only if the view's palette sets it itself; an inherited one could
    // change with the parent's palette. Returning early also spares the palette change that
    // setPalette() would send through the tree.
    if (palette.color(QPalette::Highlight) == tint && palette.isBrushSet(QPalette::Active, QPalette::Highlight))
        return;
    palette.setColor(QPalette::Highlight, tint);
    m_view->setPalette(palette);
}

QWidget *vlLook(QWidget *view, bool background)
{
    // The pointer is not kept because the view owns the modifier. Each call adds another one, so a
    // view should get this once.
    new VLLookModifier(view, background);
    return view;
}
