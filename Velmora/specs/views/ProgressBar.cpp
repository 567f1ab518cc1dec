/*
 * Draws a percentage as a capsule on a track, with the number beside it and a remaining-time line
 * below. The percent is clamped on construction, and text, colour and fill width are derived from
 * it when asked for. refresh carries these into the labels and the accessible name, at the end of
 * construction and whenever the hundredths setting changes. The track holds no values of its own
 * but asks the bar at each paint, so a repaint is enough to bring it up to date.
 */
#include "Velmora/specs/views/ProgressBar.h"

#include "Velmora/draw/Shapes.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/specs/Progress.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SystemColors.h"
#include "platform/Notifications.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// NaN has to be caught first, since std::clamp would hand it back unchanged; infinities end at 0
// or 100.
double clamped(double percent)
{
    if (std::isnan(percent))
        return 0;
    return std::clamp(percent, 0.0, 100.0);
}

// The track with its two capsules, drawn in the bar's colour.
class Track final : public QWidget
{
public:
    // The bar passes itself while still under construction, so the pointer is only stored here.
    // The bar is also the parent and deletes the track, so the pointer stays valid for as long as
    // the track can paint.
    Track(const VLProgressBar *bar, qreal height, QWidget *parent)
        : QWidget(parent)
        , m_bar(bar)
    {
        setObjectName(QStringLiteral("progressTrack"));
        // At least one pixel, so that a height such as 0.3 does not round to an invisible track.
        setFixedHeight(qMax(1, qRound(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return { 120, height() }; }
    // A minimum width of zero lets a narrow layout squeeze the track instead of the number beside
    // it.
    QSize minimumSizeHint() const override { return { 0, height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF whole(rect());
        const qreal h = whole.height();
        p.setBrush(VLSystemColor::primary(VLEnvironment::isDark(this), 0.08));
        p.drawPath(VLKit::continuousRect(whole, h / 2));

        const qreal w = VLProgressBar::fillWidth(m_bar->percent(), whole.width(), h);
        // At 0 percent only the empty track is shown.
        if (w <= 0)
            return;
        const QRectF fill(0, 0, w, h);
        const QColor c = m_bar->fillColor();
        // A gentle top-to-bottom gradient of the one colour.
        QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
        // The top is 18 percent brighter than the bar's colour, which is reached at the lower
        // edge.
        gradient.setColorAt(0, c.lighter(118));
        gradient.setColorAt(1, c);
        p.setBrush(gradient);
        p.drawPath(VLKit::continuousRect(fill, h / 2));
    }

private:
    const VLProgressBar *m_bar;
};

} // namespace

VLProgressBar::VLProgressBar(double percent, const std::optional<QString> &eta, const std::optional<QColor> &color,
    qreal height, bool showsText, QWidget *parent)
    : QWidget(parent)
    , m_percent(clamped(percent))
    , m_eta(eta)
    , m_color(color)
    , m_height(height)
    , m_showsText(showsText)
    , m_hundredths(VLProgress::hundredths())
    , m_track(new Track(this, height, this))
    , m_text(new VLLabel)
    , m_etaLine(new VLLabel)
{
    setObjectName(QStringLiteral("vlProgressBar"));
    m_text->setObjectName(QStringLiteral("progressText"));
    m_etaLine->setObjectName(QStringLiteral("progressEta"));
    // Plain text keeps a "<" in the given time from being taken for markup.
    m_text->setTextFormat(Qt::PlainText);
    m_etaLine->setTextFormat(Qt::PlainText);
    m_text->setLookFont(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption), QFont::DemiBold);
    m_text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_etaLine->setLookFont(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption2), QFont::Medium);
    m_etaLine->setInk(VLInk(VLInkLevel::secondary));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The only stretching item of the row: the track takes the width that the number leaves.
    row->addWidget(m_track, 1, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addLayout(row);
    column->addWidget(m_etaLine, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Every suite app's change of the setting, this one's included.
    m_notice = Notifications::shared().observe(VLProgress::changed(), std::nullopt, this, [this](const Notice &) {
        m_hundredths = VLProgress::hundredths();
        refresh();
    });
    refresh();
}

// Compares the unrounded percent: 33.9 is orange, 34 and 99.99 are blue, and only 100 is green.
QColor VLProgressBar::color(double percent, bool dark)
{
    if (percent >= 100)
        return VLSystemColor::green(dark);
    if (percent >= 34)
        return VLSystemColor::blue(dark);
    return VLSystemColor::orange(dark);
}

// Any progress above zero is at least as wide as the bar is high, so that the capsule keeps its
// round ends. On a track 200 wide and 8 high, 1 percent would be 2 and becomes 8, while 50 percent
// gives 100.
qreal VLProgressBar::fillWidth(double percent, qreal trackWidth, qreal height)
{
    const double p = clamped(percent);
    const qreal least = p > 0 ? height : 0;
    return std::max(p * trackWidth / 100.0, least);
}

QString VLProgressBar::text() const
{
    return VLProgress::percent(m_percent, m_hundredths);
}

QString VLProgressBar::accessibilityLabel() const
{
    // The time is part of the label even when showsText is off and nothing is written on screen.
    return m_eta ? text() + QStringLiteral(", ") + *m_eta : text();
}

QColor VLProgressBar::fillColor() const
{
    // A colour given by the caller wins over the thresholds; otherwise light or dark is looked up
    // at each call.
    return m_color ? *m_color : color(m_percent, VLEnvironment::isDark(this));
}

void VLProgressBar::refresh()
{
    m_text->setText(text());
    m_text->setVisible(m_showsText);
    m_etaLine->setText(m_eta.value_or(QString()));
    // Hidden without a time, with a lone dash for one, or with texts off; a hidden label takes no
    // room in the column.
    m_etaLine->setVisible(m_showsText && m_eta && *m_eta != QStringLiteral("—"));
    // One element: the parts read nothing of their own.
    setAccessibleName(accessibilityLabel());
    m_text->setAccessibleName(QString());
    m_etaLine->setAccessibleName(QString());
    update();
    m_track->update();
}
