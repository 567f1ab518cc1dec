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
// holds keyboard focus; nothing otherwise.
void vlPaintFocus(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius);
