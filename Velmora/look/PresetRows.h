#pragma once

// Internal to the token tables: one preset row from its six always-present fields.

#include "Velmora/look/Tokens.h"

namespace VLTokensDetail {

inline VLPreset preset(const char *name, const char *style, double hue, double glass, double tint, const char *theme)
{
    VLPreset p;
    p.name = QString::fromUtf8(name);
    p.style = QString::fromUtf8(style);
    p.hue = hue;
    p.glass = glass;
    p.tint = tint;
    p.theme = QString::fromUtf8(theme);
    return p;
}

} // namespace VLTokensDetail
