#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace VLKit {

// The width of the keyboard focus ring.
inline constexpr qreal focusRingWidth = 2;

// The ring a control draws while it holds keyboard focus: a band in the look's accent along the
// inside of the control's rounded edge, and a thin light line just inside the band so that the
// ring shows on controls filled with the accent too.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &accent);

} // namespace VLKit
