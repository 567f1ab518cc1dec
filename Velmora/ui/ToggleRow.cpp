/*
 * Paints a check box by hand beside two child labels. The layout places the labels and leaves a
 * strip free at the left, and paintEvent draws the box into that strip, level with the title's
 * first line. The on/off value is kept only as the button's checked state, which the constructor
 * and setOn write and painting reads.
 */
#include "Velmora/ui/ToggleRow.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

VLToggleRow::VLToggleRow(const QString &title, const std::optional<QString> &subtitle, bool isOn, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(new VLLabel(title, this))
    , m_subtitle(new VLLabel(subtitle.value_or(QString()), this))
{
    setObjectName(QStringLiteral("vlToggleRow"));
    // Must come before setChecked, which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(isOn);
    // Tab reaches the row, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    vlPressOnReturn(this);
    m_title->setObjectName(QStringLiteral("vlToggleTitle"));
    m_subtitle->setObjectName(QStringLiteral("vlToggleSubtitle"));
    // Markup in a caller's text is shown literally instead of being interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setLookFont(11);
    m_subtitle->setInk(Look::dimColor());
    // No subtitle: one line, with no empty second line under it.
    m_subtitle->setVisible(subtitle.has_value());

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Keeps 14 + 6 = 20 pixels free for the box and its gap.
    row->addSpacing(boxSize + boxGap);
    row->addLayout(texts, 1);
    vlFollowLook(this);
}

void VLToggleRow::setOn(bool on)
{
    setChecked(on);
}

QSize VLToggleRow::sizeHint() const
{
    // At least 14 by 14, so that the box still fits when the labels need less.
    return layout()->sizeHint().expandedTo(QSize(boxSize, boxSize));
}

QSize VLToggleRow::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(boxSize, boxSize));
}

void VLToggleRow::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box sits on the title's first line.
    const int line = m_title->fontMetrics().height();
    // The half-pixel offset centres the 1-pixel rim on whole pixels: with a line height of 18 the
    // top is (18 - 14) / 2 + 0.5 = 2.5, and the side of 13 ends at 15.5.
    const QRectF box(0.5, (line - boxSize) / 2.0 + 0.5, boxSize - 1, boxSize - 1);
    const QPainterPath shape = VLKit::continuousRect(box, 3.5);
    if (isChecked()) {
        const QColor accent = Look::accentColor().resolve(dark);
        painter.fillPath(shape, isDown() ? accent.darker(115) : accent);
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        const QPointF o = box.topLeft();
        // The tick's points are fractions of this side: at 13, the first lies 3.12 right of and
        // 6.76 below the box's corner.
        const qreal s = box.width();
        painter.drawPolyline(QPolygonF {
            o + QPointF(0.24 * s, 0.52 * s), o + QPointF(0.43 * s, 0.71 * s), o + QPointF(0.77 * s, 0.3 * s) });
    } else {
        painter.fillPath(shape, isDown() ? VLSystemColor::controlRim(dark) : VLSystemColor::controlFill(dark));
        painter.strokePath(shape, QPen(VLSystemColor::controlRim(dark), 1));
    }
    // The ring goes round the whole row: the box alone sits on the row's very edge.
    vlPaintFocus(painter, this, QRectF(rect()), 5);
}
