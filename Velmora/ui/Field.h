#pragma once

#include <QColor>

class QWidget;

// The kit's text fields, steppers and menus: filled with the look's raised colour and written in
// its text colour for the scheme around them, with an edge that stands out from the background at
// 3:1 or more, and the focus ring in the look's accent while they hold keyboard focus.
namespace VLField {

// Gives a field (a line edit, spin box or combo box) the kit's colours for the scheme and its
// drawing. Call again when the scheme or the look changes.
void style(QWidget *field, bool dark);

// Styles the field now and again whenever it is shown or its host's scheme or look changes, so a
// view need not track the scheme for its fields itself.
void follow(QWidget *field);

// The field's edge colour, laid over the background.
QColor edge(bool dark);

// The corner radius of a field.
inline constexpr qreal radius = 5;

} // namespace VLField
