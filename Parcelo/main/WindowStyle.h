#pragma once

#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Checks.h"
#include "Velmora/look/PaletteBox.h"

#include <QColor>
#include <QFont>
#include <QPixmap>

class QAbstractButton;
class QWidget;

// How the window's views draw: the platform's text styles as fonts, the status colours of dots
// and messages, and symbols in a colour.
namespace WindowStyle {

enum class Text { callout, caption, caption2, headline };
QFont font(Text style);
QFont font(int pixelSize, QFont::Weight weight);

enum class Status { good, warn, bad, idle };
const VLLiveColor &status(Status status);
Status statusFor(AirDropState::Dot dot); // red bad, yellow warn, green good, anything else idle
Status statusFor(Level level); // ok good, warn warn, bad bad, unknown idle

// The window's bordered buttons ("Check", "AirDrop in Finder", a check's fix, "Again"): the kit's
// secondary style, a raised fill with a 1-point edge, so they stand out on the white cards of the
// light look. The small control size has the caption font and less padding.
enum class ControlSize { regular, small };
void bordered(QAbstractButton *button, ControlSize size = ControlSize::regular);

// The scheme a widget draws in (the one its window asks for, else the application's).
bool dark(const QWidget *widget);

// A symbol of the suite's table at a point size, for a widget of that scheme's screen.
QPixmap symbol(const QString &name, qreal pointSize, const QColor &color, const QWidget *widget);

} // namespace WindowStyle
