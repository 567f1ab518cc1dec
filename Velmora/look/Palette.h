#pragma once

#include "Velmora/look/VLRGB.h"

#include <QString>

#include <optional>

// The constants that describe the palette builder: contrast targets, the surface mix, the
// flat-backdrop floor and the two tones. `VLTokens::palette()` publishes this record; the
// member defaults are the values `VLPalette::make` builds with.
struct VLPaletteRules {
    // Lightness levels (OKLab) of the neutral roles for one appearance, and the darkest and
    // lightest colours assumed behind a translucent window.
    struct Tone {
        double bg = 0;
        double surface = 0;
        double raised = 0;
        double text = 0;
        double dim = 0;
        double faint = 0;
        double floor = 0;
        double chroma = 0;
        QString lo;
        QString hi;

        friend bool operator==(const Tone &, const Tone &) = default;
    };

    double text = 4.5; // body-text contrast at normal contrast ...
    double textMax = 7; // ... and at the highest
    double ink = 7; // primary-text contrast at normal contrast ...
    double inkMax = 12; // ... and at the highest
    double control = 3; // separators and control borders
    double onFill = 4.6; // white text on an accent fill
    double margin = 0.15; // faint is base + margin, dim base + 2 margins
    double soft = 1; // accents and status colours are base + soft
    double panel = 0.62; // share of surface/raised in a card laid over the page
    double flatBase = 0.35; // least glass factor of a flat backdrop
    Tone light { 0.972, 0.995, 0.925, 0.22, 0.42, 0.5, 0.5, 0.008, QStringLiteral("#898786"),
        QStringLiteral("#F3F0EF") };
    Tone dark { 0.19, 0.24, 0.29, 0.97, 0.8, 0.72, 0.5, 0.014, QStringLiteral("#221E1C"), QStringLiteral("#B5B4B2") };

    friend bool operator==(const VLPaletteRules &, const VLPaletteRules &) = default;
};

// One resolved palette: seventeen colour roles whose text and accent roles reach WCAG 2 targets
// against the background samples, the panel opacity and tint finally used, and those samples.
struct VLPalette {
    VLRGB bg; // page background
    VLRGB surface; // card and panel fill
    VLRGB raised; // raised element fill (controls, selected rows)
    VLRGB text; // primary text
    VLRGB dim; // secondary text
    VLRGB faint; // tertiary text
    VLRGB accent; // first accent, readable as text
    VLRGB accent2; // second accent, readable as text
    VLRGB fillA; // first accent as a fill under white text
    VLRGB fillB; // second accent as a fill under white text
    VLRGB line; // separators and control borders
    VLRGB good;
    VLRGB warn;
    VLRGB bad;
    VLRGB idle;
    VLRGB info;
    VLRGB busy;
    double scrim = 1; // opacity of bg over what lies behind the window, as finally used
    double tintOn = 0; // style tint mixed into the backgrounds, as finally used
    VLRGBList samples; // the background samples of the final pass

    // Builds the light or dark palette of a look.
    //  a, b     the look's first and second style colours
    //  dark     build the dark palette (ignored when ownBg is given: its luminance decides)
    //  glass    window translucency, 0 opaque ... 0.9 or more the most translucent
    //  tint     how much of the style colours is mixed into the backgrounds
    //  contrast 0 normal ... 1 highest
    //  flat     measure against the page's own background and its style mixes instead of the
    //           desktop extremes (ignored with image)
    //  ownBg, ownText  optional own background and text colours
    //  image    a background picture lies behind the window
    // Glass, tint and contrast are taken into 0...1 (a value that is not a number counts as 0).
    // Targets that cannot be met leave their roles where the search stopped; the palette is
    // always complete.
    static VLPalette make(const VLRGB &a, const VLRGB &b, bool dark, double glass, double tint, double contrast,
        bool flat, const std::optional<VLRGB> &ownBg, const std::optional<VLRGB> &ownText, bool image);

    // Lowest WCAG 2 contrast of `c` against the samples; 21 when there are none.
    double worst(const VLRGB &c) const;

    friend bool operator==(const VLPalette &, const VLPalette &) = default;
};
