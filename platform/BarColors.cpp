/*
 * Picks white or black at alpha 217, since 217 / 255 is about 0.85.
 */
#include "platform/BarColors.h"

QColor BarColors::labelOn(bool darkBar)
{
    return darkBar ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}
