#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

// The platform's blurred materials, which Linux cannot draw: no compositor blurs what lies behind
// a window. The stand-in is the material's look over an average desktop, a faint vertical sheen.
// Behind a window it is opaque; a thin material inside a window lets the view beneath show.
namespace VLMaterial {

enum class Kind {
    behindWindow, // window backgrounds and heads-up windows
    thin, // a thin material laid over other views of the window
};

// The sheen's colours at the top and the bottom of the painted area, with the kind's opacity.
QColor top(Kind kind, bool dark);
QColor bottom(Kind kind, bool dark);

// Fills the path with the material, the sheen running over the path's bounds.
void paint(QPainter &painter, const QPainterPath &path, Kind kind, bool dark);

} // namespace VLMaterial
