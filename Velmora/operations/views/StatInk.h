#pragma once

#include "Velmora/look/PaletteBox.h"
#include "Velmora/operations/StatLevel.h"
#include "Velmora/ui/SystemColors.h"

#include <QColor>

// The colours the health views draw their texts in, settled for the scheme they are drawn in.
namespace VLStatInk {

// Captions, titles and symbols: the secondary ink of the look.
inline QColor secondary(bool dark)
{
    return VLInk(VLInkLevel::secondary).resolve(dark).value_or(VLSystemColor::label(dark));
}

// A figure in its level's colour: the primary text colour while good, else the level's colour.
inline QColor level(VLStatLevel level, bool dark)
{
    return level == VLStatLevel::good ? VLSystemColor::label(dark) : VLStatLevels::color(level);
}

} // namespace VLStatInk
