#pragma once

#include <QRectF>

class QAbstractButton;
class QPainter;
class QWidget;

// How the kit's controls meet the keyboard. A control that holds keyboard focus draws a ring in the
// look's accent along its edge; Space, Return and Enter press a focused button, as the platform's
// buttons answer the keyboard.

// Makes Return and Enter press the button (Space already does). Lives with the button.
void vlPressOnReturn(QAbstractButton *button);

// Draws the focus ring over what the widget drew, along the rounded rectangle, while the widget
// holds keyboard focus; nothing otherwise, nor for the focus a window hands its first control as
// it opens (the ring waits for the keyboard, so a window never opens with a ringed control).
// A click gives no ring either: the ring shows where the keyboard is.
void vlPaintFocus(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius);

// Whether the widget shows its focus ring now, by the rule above: for a control that draws its own
// ring in another colour. Call `vlWatchFocus` for it once, before it can take the focus.
bool vlShowsFocus(const QWidget *widget);
void vlWatchFocus();

// For a control whose painting is not the kit's: draws the ring over whatever the control drew,
// by the rule above. Lives with the widget.
void vlRingOnFocus(QWidget *widget, qreal radius);
