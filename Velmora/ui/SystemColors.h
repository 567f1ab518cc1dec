#pragma once

#include <QColor>

// The platform's fixed colours that the kit draws with besides the look's live colours. Each takes
// the scheme the view is drawn in.
namespace VLSystemColor {

// The primary label colour: black in the light scheme, white in the dark one. Views lay it at the
// opacities they need (borders, unlit bars, neutral chips).
inline QColor primary(bool dark)
{
    return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// `primary` at an opacity.
inline QColor primary(bool dark, qreal opacity)
{
    QColor c = primary(dark);
    c.setAlphaF(float(opacity));
    return c;
}

// The colour of ordinary text: the primary colour at opacity 0.85.
inline QColor label(bool dark)
{
    return primary(dark, 0.85);
}

// The platform's secondary label colour: quieter text, the primary colour at 0.5 in the light
// scheme and 0.55 in the dark one.
inline QColor secondaryLabel(bool dark)
{
    return primary(dark, dark ? 0.55 : 0.5);
}

inline QColor white(qreal opacity = 1)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// The off state of a toggle's box: its fill and rim. The rim stands out from the look's
// backgrounds at 3:1 or more, so the box is seen where its fill is as light as the page.
inline QColor controlFill(bool dark)
{
    return dark ? QColor(255, 255, 255, 26) : QColor(255, 255, 255);
}
inline QColor controlRim(bool dark)
{
    return dark ? QColor(255, 255, 255, 107) : QColor(0, 0, 0, 115);
}

// The platform's system green, orange and red of each scheme: states that are granted, waiting
// on the user, or refused.
inline QColor green(bool dark)
{
    return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}
inline QColor orange(bool dark)
{
    return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
inline QColor red(bool dark)
{
    return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}
// The system yellow of each scheme (window dots, warning status).
inline QColor yellow(bool dark)
{
    return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

// The system blue, purple and gray of each scheme.
inline QColor blue(bool dark)
{
    return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}
inline QColor purple(bool dark)
{
    return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
}
inline QColor gray(bool dark)
{
    return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
}

// The snapshot desktop's painted wall: gradient ends and the two blobs (sRGB, opaque).
inline QColor wallStart()
{
    return QColor::fromRgbF(0.15f, 0.35f, 0.75f);
}
inline QColor wallEnd()
{
    return QColor::fromRgbF(0.85f, 0.45f, 0.55f);
}
inline QColor wallSun()
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.3f, 0.8f);
}
inline QColor wallSea()
{
    return QColor::fromRgbF(0.2f, 0.9f, 0.7f, 0.6f);
}

} // namespace VLSystemColor
