/*
 * Builds the form's controls and keeps them in step with GlassLook::shared() in a loop: a user's
 * action calls one of its setters, its changed signal runs refresh(), and refresh() writes the
 * stored values back into the controls. That write-back must not pass for a user's choice, so the
 * controls are wired to signals that setting them from code does not raise, or are blocked
 * meanwhile. Texts go through refreshTexts(), which finds segments and presets by position, so
 * they must be added in list order. The check box is drawn by a proxy style of its own.
 */
#include "OrlinGlass/GlassLookSettings.h"

#include "OrlinGlass/GlassL10n.h"
#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/SegmentedPicker.h"
#include "OrlinGlass/VisualEffect.h"
#include "Velmora/draw/FocusRing.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Focus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One segment of a picker: its Russian text, which is also the lookup key handed to GlassL10n, and
// the value that the pick handler receives.
struct Option {
    const char *russian;
    QVariant tag;
};

const QList<Option> &themeOptions()
{
    static const QList<Option> options { { "Системная", QStringLiteral("system") },
        { "Светлая", QStringLiteral("light") }, { "Тёмная", QStringLiteral("dark") } };
    return options;
}

// These tags are ints while the theme tags are strings; the pick handlers read them back with
// toInt() and toString(), and refresh() looks up the stored value among them.
const QList<Option> &designOptions()
{
    static const QList<Option> options { { "Дизайн 1", 1 }, { "Дизайн 2", 2 } };
    return options;
}

// The literal is decoded as UTF-8, so this file has to stay in that encoding. The lookup is
// repeated at each call, so calling again is enough to pick up another language.
QString t(const char *russian)
{
    return GlassL10n::text(QString::fromUtf8(russian));
}

// A labelled row: the label on the leading side, the control after it.
QHBoxLayout *row(QLabel *label, QWidget *control)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(label);
    line->addWidget(control);
    line->addStretch(1);
    return line;
}

// The check box's box. The platform style draws it white with a rim in a shade of the window
// colour, which all but vanishes on the light glass background; this rim stands out at 3:1, the
// chosen box is filled with the glass accent, and keyboard focus rings it in the accent.
class CheckBoxStyle final : public QProxyStyle
{
public:
    CheckBoxStyle()
        : QProxyStyle(nullptr)
    {
        vlWatchFocus();
    }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        // The style's own focus frame is dropped for check boxes because the accent ring below
        // takes its place; otherwise both would show.
        if (element == PE_FrameFocusRect && qobject_cast<const QCheckBox *>(widget))
            return;
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool dark = glassScheme() == GlassScheme::dark;
        // Half a pixel in on each side puts the 1-wide rim on pixel centres, where it stays sharp
        // instead of smearing over two rows.
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = VLKit::continuousRect(box, 3.5);
        const QColor accent = GlassLook::shared().accent();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option->state & State_On) {
            painter->fillPath(shape, accent);
            painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick's points are fractions of the box width, so it scales with the box: at a
            // width of 16 they lie at (3.84, 8.32), (6.88, 11.36) and (12.32, 4.8) from the top
            // left corner.
            const QPointF o = box.topLeft();
            const qreal s = box.width();
            painter->drawPolyline(QPolygonF {
                o + QPointF(0.24 * s, 0.52 * s), o + QPointF(0.43 * s, 0.71 * s), o + QPointF(0.77 * s, 0.3 * s) });
        } else {
            painter->fillPath(shape, dark ? QColor(255, 255, 255, 26) : QColor(Qt::white));
            painter->strokePath(shape, QPen(dark ? QColor(255, 255, 255, 107) : QColor(0, 0, 0, 115), 1));
        }
        // The ring lies 2 outside the box, and its radius of 5.5 is the box's 3.5 plus that 2,
        // which keeps the two curves parallel. Without a widget to ask, the focus state alone
        // decides.
        if ((option->state & State_HasFocus) && (!widget || vlShowsFocus(widget)))
            VLKit::paintFocusRing(*painter, QRectF(option->rect).adjusted(-2, -2, 2, 2), 5.5, accent);
        painter->restore();
    }
};

} // namespace

GlassLookSettings::GlassLookSettings(QWidget *parent)
    : QWidget(parent)
    , m_themeLabel(new QLabel(this))
    , m_theme(new SegmentedPicker(this))
    , m_designLabel(new QLabel(this))
    , m_design(new SegmentedPicker(this))
    , m_presetLabel(new QLabel(this))
    , m_preset(new QComboBox(this))
    , m_customAccent(new QCheckBox(this))
    , m_hue(new QSlider(Qt::Horizontal, this))
    , m_reset(new QPushButton(this))
{
    setObjectName(QStringLiteral("glass.settings"));
    m_themeLabel->setObjectName(QStringLiteral("glass.theme.label"));
    m_theme->setObjectName(QStringLiteral("glass.theme"));
    m_designLabel->setObjectName(QStringLiteral("glass.design.label"));
    m_design->setObjectName(QStringLiteral("glass.design"));
    m_presetLabel->setObjectName(QStringLiteral("glass.preset.label"));
    m_preset->setObjectName(QStringLiteral("glass.preset"));
    m_customAccent->setObjectName(QStringLiteral("glass.customAccent"));
    // QWidget::setStyle() does not take ownership of a style, so the form is made its parent and
    // frees it.
    auto *checkStyle = new CheckBoxStyle;
    checkStyle->setParent(this);
    m_customAccent->setStyle(checkStyle);
    m_hue->setObjectName(QStringLiteral("glass.hue"));
    m_reset->setObjectName(QStringLiteral("glass.reset"));

    for (const Option &option : themeOptions())
        m_theme->addSegment(t(option.russian), option.tag, QLatin1String("glass.theme.") + option.tag.toString());
    for (const Option &option : designOptions())
        m_design->addSegment(t(option.russian), option.tag, QLatin1String("glass.design.") + option.tag.toString());
    // The id travels as item data, so the handler and refresh() identify a preset by id and the
    // shown name can be replaced freely.
    for (const GlassLook::Preset &preset : GlassLook::presets())
        m_preset->addItem(preset.name, preset.id);
    m_preset->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    m_hue->setRange(0, hueSteps);
    // In slider steps of a tenth of a degree, an arrow key moves the hue by 1 degree and a page
    // step by 15.
    m_hue->setSingleStep(10);
    m_hue->setPageStep(150);
    m_hue->setMinimumWidth(220);

    auto *form = new QVBoxLayout(this);
    form->setSpacing(12);
    form->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addLayout(row(m_themeLabel, m_theme));
    form->addLayout(row(m_designLabel, m_design));
    form->addLayout(row(m_presetLabel, m_preset));
    form->addWidget(m_customAccent, 0, Qt::AlignLeft);
    form->addWidget(m_hue, 0, Qt::AlignLeft);
    form->addWidget(m_reset, 0, Qt::AlignLeft);

    GlassLook &look = GlassLook::shared();
    connect(m_theme, &SegmentedPicker::picked, this,
        [](const QVariant &tag) { GlassLook::shared().setTheme(tag.toString()); });
    connect(m_design, &SegmentedPicker::picked, this,
        [](const QVariant &tag) { GlassLook::shared().setDesign(tag.toInt()); });
    // activated is raised by a user's choice and not by setCurrentIndex(), so refresh() cannot set
    // the preset again.
    connect(m_preset, &QComboBox::activated, this,
        [this](int index) { GlassLook::shared().setPreset(m_preset->itemData(index).toString()); });
    // clicked, unlike toggled, stays silent when refresh() calls setChecked().
    connect(m_customAccent, &QCheckBox::clicked, this, [](bool on) { GlassLook::shared().setCustomAccent(on); });
    connect(
        m_hue, &QSlider::valueChanged, this, [](int value) { GlassLook::shared().setHue(value * 360.0 / hueSteps); });
    connect(m_reset, &QPushButton::clicked, this, [] { GlassLook::shared().reset(); });
    connect(&look, &GlassLook::changed, this, &GlassLookSettings::refresh);
    connect(&GlassL10n::notifier(), &GlassL10nNotifier::changed, this, &GlassLookSettings::refreshTexts);
    // Runs last because it needs the segments and items to exist; it gives the labels their first
    // texts and the controls their first values.
    refresh();
}

// Copies the shared look into the controls. It runs once from the constructor and then on each
// changed signal, including those that follow the form's own edits.
void GlassLookSettings::refresh()
{
    const GlassLook &look = GlassLook::shared();
    refreshTexts();
    m_theme->select(look.theme());
    m_design->select(look.design());
    {
        const QSignalBlocker block(m_preset);
        // A stored preset that is not in the list gives -1 from findData(), which leaves the box
        // with no current item.
        m_preset->setCurrentIndex(m_preset->findData(look.preset()));
    }
    m_customAccent->setChecked(look.customAccent());
    // While the user holds the handle the slider leads, and moving it from here would pull against
    // the drag.
    if (!m_hue->isSliderDown()) {
        // valueChanged also fires for values set from code. Unblocked, a stored hue of 212.34
        // would put the slider at 2123 and come straight back as 212.3, losing the unrounded
        // value.
        const QSignalBlocker block(m_hue);
        const double hue = std::clamp(look.hue(), 0.0, 360.0);
        m_hue->setValue(int(std::lround(hue * hueSteps / 360.0)));
    }
    m_hue->setVisible(look.customAccent());
    m_reset->setEnabled(!look.isDefault());
}

void GlassLookSettings::refreshTexts()
{
    m_themeLabel->setText(t("Тема"));
    for (int i = 0; i < themeOptions().size(); ++i)
        m_theme->setSegmentText(i, t(themeOptions()[i].russian));
    m_designLabel->setText(t("Дизайн"));
    for (int i = 0; i < designOptions().size(); ++i)
        m_design->setSegmentText(i, t(designOptions()[i].russian));
    m_presetLabel->setText(t("Пресет"));
    const QList<GlassLook::Preset> presets = GlassLook::presets();
    // The names are read afresh and replaced in place, which keeps the ids and the current choice.
    // Both bounds are checked because the box was filled earlier, from a separate call to
    // presets().
    for (int i = 0; i < presets.size() && i < m_preset->count(); ++i)
        m_preset->setItemText(i, presets[i].name);
    m_customAccent->setText(t("Свой акцент"));
    m_reset->setText(t("Сбросить"));
}

void GlassLookSettings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refreshTexts();
    QWidget::changeEvent(event);
}

void GlassLookSettings::showEvent(QShowEvent *event)
{
    refreshTexts(); // the language flag may have changed while the form was hidden
    QWidget::showEvent(event);
}
