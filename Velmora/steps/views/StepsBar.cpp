/*
 * Paints the track and, over it, either a fill that eases towards the percent or a chunk that
 * sweeps across. Two animations serve these two cases: set() aims the easing and switches the
 * loop, and paintEvent() reads the one that suits the current mode. Percents pass through share()
 * first, so drawing works with 0 to 1.
 */
#include "Velmora/steps/views/StepsBar.h"

#include "Velmora/steps/views/ActiveLoop.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

double share(std::optional<double> percent)
{
    // 32 gives 0.32 and 140 gives 1. NaN needs its own test: it compares false with everything and
    // would pass through min() into the widths.
    if (!percent || std::isnan(*percent) || *percent < 0)
        return 0;
    return std::min(*percent, 100.0) / 100;
}

QPainterPath capsule(const QRectF &r)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

} // namespace

VLStepsBar::VLStepsBar(std::optional<double> percent, bool indeterminate, const QList<QColor> &colors, QWidget *parent)
    : QWidget(parent)
    , m_percent(percent)
    , m_indeterminate(indeterminate)
    , m_colors(colors)
    , m_loop(new VLActiveLoop(this, 1800, QEasingCurve::InOutSine))
    , m_ease(new QVariantAnimation(this))
{
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ease->setDuration(500);
    m_ease->setEasingCurve(QEasingCurve::OutCubic);
    m_ease->setStartValue(share(percent));
    m_ease->setEndValue(share(percent));
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_loop->setWanted(indeterminate);
}

void VLStepsBar::set(std::optional<double> percent, bool indeterminate, const QList<QColor> &colors)
{
    // Shares are compared, not percents, so going from 100 to 120 starts nothing. A change during
    // an easing goes on from the width shown at that moment. A hidden bar does not ease:
    // shownFill() then takes the share of the new percent at once. m_percent must still hold the
    // old value here.
    if (share(percent) != share(m_percent)) {
        const double from
            = m_ease->state() == QAbstractAnimation::Running ? m_ease->currentValue().toDouble() : share(m_percent);
        m_ease->stop();
        m_ease->setStartValue(from);
        m_ease->setEndValue(share(percent));
        if (isVisible())
            m_ease->start();
    }
    m_percent = percent;
    m_indeterminate = indeterminate;
    m_colors = colors;
    m_loop->setWanted(indeterminate);
    update();
}

qreal VLStepsBar::fillWidth(std::optional<double> percent, qreal width)
{
    return std::max(width * share(percent), 5.0);
}

qreal VLStepsBar::shownFill() const
{
    const double s
        = m_ease->state() == QAbstractAnimation::Running ? m_ease->currentValue().toDouble() : share(m_percent);
    return std::max(width() * s, 5.0);
}

bool VLStepsBar::sweeping() const
{
    return m_loop->running();
}

void VLStepsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect());
    const qreal w = bar.width();
    p.setClipPath(capsule(bar));
    p.setPen(Qt::NoPen);
    p.setBrush(VLSystemColor::primary(VLEnvironment::isDark(this), 0.09));
    p.drawPath(capsule(bar));

    QRectF part;
    // On a bar 200 points wide the chunk is 64 wide and its left edge travels from -64 to 200, so
    // the cycle wraps while the chunk is out of sight.
    if (m_indeterminate) {
        // At rest the chunk lies just outside the left end.
        const qreal x = -0.32 * w + (w + 0.32 * w) * m_loop->value();
        part = QRectF(x, 0, 0.32 * w, bar.height());
    } else {
        part = QRectF(0, 0, shownFill(), bar.height());
    }
    QLinearGradient gradient(part.topLeft(), part.topRight());
    // Colours are spread evenly, three of them at 0, 0.5 and 1. A single colour is put at both
    // ends, which also avoids dividing by zero.
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        gradient.setColorAt(m_colors.size() == 1 ? 0 : qreal(i) / qreal(m_colors.size() - 1), m_colors[i]);
    if (m_colors.size() == 1)
        gradient.setColorAt(1, m_colors.first());
    if (!m_colors.isEmpty())
        p.setBrush(gradient);
    else
        p.setBrush(Qt::NoBrush);
    p.drawPath(capsule(part));
}
