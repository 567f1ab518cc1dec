#pragma once

#include "Velmora/look/Palette.h"
#include "Velmora/look/PaletteBox.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// A named colour style: two style colours, kept both as colours and as "#RRGGBB" texts.
struct VLStyle {
    QString id; // the key stored in the look as its style
    QString name; // display name (Russian)
    QColor a; // hexA in sRGB, each channel written to four decimals, opacity 1
    QColor b; // hexB likewise
    QString hexA;
    QString hexB;

    friend bool operator==(const VLStyle &, const VLStyle &) = default;
};

// A named look. An empty `style` or `theme` leaves that part of the look untouched when the
// preset is applied; the optional fields are absent unless the preset sets them.
struct VLPreset {
    QString name; // display name (Russian)
    QString style; // a style id, "custom" for a free hue, or empty
    double hue = 0; // 0...1, for the "custom" style
    double glass = 0;
    double tint = 0;
    QString theme; // "system", "light", "dark", "auto" or empty
    std::optional<double> text;
    std::optional<double> contrast;
    std::optional<double> radius;
    std::optional<double> density;
    std::optional<QString> accent; // own accent colour, "#RRGGBB"
    std::optional<QString> bg; // own background colour
    std::optional<QString> ink; // own text colour
    std::optional<QString> image; // background picture id; empty means no picture
    std::optional<QString> font; // font choice id
    std::optional<QString> working; // working indicator id
    std::optional<double> blur; // background picture blur
    std::optional<double> veil; // veil over the background picture

    friend bool operator==(const VLPreset &, const VLPreset &) = default;
};

// The first look of an app before the user chooses one.
struct VLLookDefaults {
    QString style;
    double hue = 0;
    double glass = 0;
    double tint = 0;
    QString theme;

    friend bool operator==(const VLLookDefaults &, const VLLookDefaults &) = default;
};

// A named group of presets, offered as one tab or section of the look settings.
struct VLSkinSet {
    QString id;
    QString name; // display name (Russian)
    QList<VLPreset> presets;

    friend bool operator==(const VLSkinSet &, const VLSkinSet &) = default;
};

// One app's own look: its first look and its own preset set.
struct VLAppTokens {
    QString name; // the app's display name (Russian), the title of its preset set
    VLLookDefaults defaults;
    QList<VLPreset> presets; // display order; the first repeats the defaults

    friend bool operator==(const VLAppTokens &, const VLAppTokens &) = default;
};

// The six status colours of status dots everywhere. Each follows the palette's role of the same
// name in light and dark: `VLTokens::status().good.resolve(dark)`.
struct VLStatusColors {
    VLLiveColor good;
    VLLiveColor warn;
    VLLiveColor bad;
    VLLiveColor idle;
    VLLiveColor info;
    VLLiveColor busy;
};

// The suite's design constants. Numbers are compile-time constants; the tables are built once,
// on first use (thread safe), and never change.
namespace VLTokens {

struct Named {
    QString id;
    QString name; // display name (Russian)

    friend bool operator==(const Named &, const Named &) = default;
};

struct FontChoice {
    QString id;
    QString name; // display name (Russian)
    QString design; // "default", "rounded", "serif" or "monospaced"

    friend bool operator==(const FontChoice &, const FontChoice &) = default;
};

inline constexpr int version = 2;
// The automatic theme is light from hour autoLightFrom up to, not including, autoLightTo.
inline constexpr int autoLightFrom = 7;
inline constexpr int autoLightTo = 20;

// Corner radii, points.
namespace radius {
inline constexpr qreal card = 14;
inline constexpr qreal panel = 18;
inline constexpr qreal button = 10;
inline constexpr qreal chip = 8;
inline constexpr qreal tile = 9;
} // namespace radius

// Spacing steps, points.
namespace spacing {
inline constexpr qreal xs = 4;
inline constexpr qreal s = 8;
inline constexpr qreal m = 12;
inline constexpr qreal l = 16;
inline constexpr qreal xl = 24;
} // namespace spacing

// Font sizes, points.
namespace font {
inline constexpr qreal title = 20;
inline constexpr qreal headline = 15;
inline constexpr qreal body = 13;
inline constexpr qreal caption = 11;
inline constexpr qreal mono = 12;
} // namespace font

// Limits of the look's glass and tint, and the backdrop blur radius.
namespace glass {
inline constexpr double max = 0.9;
inline constexpr double tintMax = 0.5;
inline constexpr double blur = 24;
} // namespace glass

// Defaults and limits of the look's text scale, contrast, corner radius scale and density.
namespace tune {
inline constexpr double text = 1;
inline constexpr double textMin = 0.85;
inline constexpr double textMax = 1.4;
inline constexpr double contrast = 0;
inline constexpr double radius = 1;
inline constexpr double radiusMax = 1.8;
inline constexpr double density = 1;
inline constexpr double densityMin = 0.75;
inline constexpr double densityMax = 1.3;
} // namespace tune

// The free-hue style: saturation and brightness of its first colour (HSB), the hue shift of
// its second colour and that colour's saturation and brightness.
namespace custom {
inline constexpr double saturation = 0.62;
inline constexpr double brightness = 0.96;
inline constexpr double hueShift = 0.11;
inline constexpr double saturation2 = 0.55;
inline constexpr double brightness2 = 0.93;
} // namespace custom

// The status base colours, "#RRGGBB".
namespace statusBase {
inline constexpr QStringView good = u"#34C759";
inline constexpr QStringView warn = u"#FFCC00";
inline constexpr QStringView bad = u"#FF3B30";
inline constexpr QStringView idle = u"#8E8E93";
inline constexpr QStringView info = u"#0A84FF";
inline constexpr QStringView busy = u"#AF52DE";
} // namespace statusBase

// The palette builder's rules (the values `VLPalette::make` uses).
const VLPaletteRules &palette();

// Style "violet", hue 0.72, glass 0, tint 0, theme "system".
const VLLookDefaults &defaults();

// The live status colours, each made with `vlTone` from its name and its base colour.
const VLStatusColors &status();

// Font choices: "system", "rounded", "serif", "mono".
const QList<FontChoice> &fonts();
// Working indicator choices: "dots", "arc", "orbit", "pulse", "wave", "bounce".
const QList<Named> &working();
// Built-in background pictures (ids separate from style ids).
const QList<Named> &backgrounds();

// The seven named styles, then ten further ones; no id appears in both, "custom" in neither.
const QList<VLStyle> &styles();
const QList<VLStyle> &extra();

// The look's six default presets.
const QList<VLPreset> &presets();

// The nine built-in skin sets: "wow", "themes", "glass", "sheer", "mood", "classic", "color",
// "comfort", "shape".
const QList<VLSkinSet> &skins();

// Per-app look tokens by app slug (exact keys, e.g. "airdrop"); an unknown slug has no row.
const QHash<QString, VLAppTokens> &apps();

} // namespace VLTokens
