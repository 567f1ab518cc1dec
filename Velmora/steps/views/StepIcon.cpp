#include "Velmora/steps/views/StepIcon.h"

#include "Velmora/steps/views/ActiveLoop.h"
#include "Velmora/steps/views/Spill.h"
#include "Velmora/steps/views/StepsPanel.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>

VLStepIcon::VLStepIcon(const QString &status, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_drawing(drawingOf(status))
    , m_color(color)
    , m_loop(new VLActiveLoop(this, 800, QEasingCurve::InOutSine, true))
    // The halo is 24 points across: 4 beyond the icon's box, and a pixel for its soft edge.
    , m_spill(new VLSpill(this, 5, [this](QPainter &p) { draw(p); }))
{
    setFixedSize(sizeHint());
    connect(m_loop, &VLActiveLoop::stepped, m_spill, &VLSpill::update);
    m_loop->setWanted(m_drawing == Drawing::now);
}

void VLStepIcon::set(const QString &status, const QColor &color)
{
    m_drawing = drawingOf(status);
    m_color = color;
    m_loop->setWanted(m_drawing == Drawing::now);
    m_spill->update();
}

VLStepIcon::Drawing VLStepIcon::drawingOf(const QString &status)
{
    if (status == u"done")
        return Drawing::done;
    if (status == u"error")
        return Drawing::error;
    if (status == u"now")
        return Drawing::now;
    return Drawing::waiting;
}

bool VLStepIcon::breathing() const
{
    return m_loop->running();
}

void VLStepIcon::setSpillHost(QWidget *host)
{
    m_spill->setHost(host);
}

void VLStepIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    draw(p);
}

void VLStepIcon::draw(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QRectF(rect()).center() - QPointF(8, 8), QSizeF(16, 16));
    const bool dark = VLEnvironment::isDark(this);
    switch (m_drawing) {
    case Drawing::done:
    case Drawing::error: {
        // The symbol cuts its mark out of the disc; a white disc beneath shows the mark white.
        const bool done = m_drawing == Drawing::done;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(frame.adjusted(2, 2, -2, -2));
        const QImage glyph = VLSymbolIcons::image(
            done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 16,
            done ? VLStepsPanel::ok() : VLStepsPanel::bad(), {}, devicePixelRatioF(), VLSymbolIcons::Theme::knownOnly);
        p.drawImage(frame, glyph);
        break;
    }
    case Drawing::now: {
        QColor halo = m_color;
        halo.setAlphaF(float(0.25 * m_loop->value()));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(frame.center(), 12, 12);
        p.setPen(QPen(m_color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(frame.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(frame.center(), 3, 3);
        break;
    }
    case Drawing::waiting: {
        // Dashes of 3 points and gaps of 2.5, in units of the pen's width. Flat ends: a square
        // end would add half the pen to each dash and take it from each gap.
        QPen pen(VLSystemColor::primary(dark, 0.42), 1.5);
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({ 3 / 1.5, 2.5 / 1.5 });
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(frame.adjusted(0.75, 0.75, -0.75, -0.75));
        break;
    }
    }
}
