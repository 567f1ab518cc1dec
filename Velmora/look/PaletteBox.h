#pragma once

#include "Velmora/look/Palette.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// The process-wide holder of the current light and dark palettes. The live look replaces both
// on every change of look; live colours and ink read them on whatever thread draws.
//
// The lock guards only the copy of one palette or the store of both: no colour maths and no
// call into other code ever runs while it is held.
class VLPaletteBox final
{
public:
    // Created on first use with the palettes of the default style colours "#8C6BFF" and
    // "#40C7F2" (opaque, no tint, normal contrast); lives for the process.
    static VLPaletteBox &shared();

    // A copy of the light palette (`l`), the dark palette (`d`), or the one for an appearance.
    VLPalette l() const;
    VLPalette d() const;
    VLPalette palette(bool dark) const;

    // Stores both palettes (light, then dark) under one hold of the lock. Compute them first.
    void set(const VLPalette &light, const VLPalette &dark);
    // Stores how to make both palettes; they are made when one is first read, so that a look
    // changed several times before anything draws is worked out once. The maker must be
    // callable from any thread. A later set() or setMaker() replaces it.
    using Maker = std::function<std::pair<VLPalette, VLPalette>()>;
    void setMaker(Maker maker);

    VLPaletteBox(const VLPaletteBox &) = delete;
    VLPaletteBox &operator=(const VLPaletteBox &) = delete;

private:
    VLPaletteBox();
    // Makes the palettes of a stored maker, outside the lock, and keeps them unless another
    // set() or setMaker() came in the meantime.
    void make() const;

    mutable std::mutex m_lock;
    mutable VLPalette m_l;
    mutable VLPalette m_d;
    mutable Maker m_maker; // set: the palettes above are stale
    mutable quint64 m_generation = 0;
};

// A live colour: a function of the palette, looked up again every time it is drawn, so that a
// view follows a change of look or of appearance without being rebuilt. Draw it with
// `resolve(dark)`, where `dark` is true when the drawing appearance is (best matches) the dark
// one, false for light or for an appearance that matches neither. Copies are cheap and share the
// function; resolving is safe from any thread.
class VLLiveColor
{
public:
    using Function = std::function<VLRGB(const VLPalette &)>;

    VLLiveColor() = default;
    explicit VLLiveColor(Function f);

    // The colour for an appearance: the matching palette is copied under the box's lock, then
    // the function runs on the copy. Opaque sRGB.
    VLRGB rgb(bool dark) const;
    QColor resolve(bool dark) const { return rgb(dark).color(); }

    bool isNull() const { return !m_f; }

private:
    std::shared_ptr<const Function> m_f;
};

// A live colour from a function of the palette (the function must be callable from any thread).
VLLiveColor vlLive(VLLiveColor::Function f);

// The palette's `dim` role, one live colour per process.
const VLLiveColor &vlDim();

// One live colour per process that resolves, like `vlDim`, to the palette's `dim` role (the
// `faint` role reaches views through `VLInk` at the tertiary level).
const VLLiveColor &vlFaint();

// A status colour by exact, case-sensitive name: "good", "warn", "bad", "info", "busy" and
// "idle" follow the palette's role of that name; any other name is the fixed colour of the
// hexadecimal `base` text, whatever the palette.
VLLiveColor vlTone(const QString &name, const QString &base);

// Text for a chip or badge whose background is `color` itself at opacity `soft`: the colour
// laid over each palette sample with that opacity, then moved in lightness until it reaches
// 4.65 against all of them (lighter when the palette's bg has a luminance below 0.2, else
// darker); met or not, the colour found.
VLLiveColor vlReadable(const VLRGB &color, double soft);

// The hierarchical foreground levels a view can ask for.
enum class VLInkLevel : unsigned {
    primary = 0,
    secondary = 1,
    tertiary = 2,
    quaternary = 3,
    quinary = 4,
};

// Ink: the suite's own secondary and tertiary text colours in place of the platform's
// hierarchical ones. Views set their foreground through it, so the secondary level draws in
// the palette's `dim` and the tertiary level in its `faint`.
struct VLInk {
    VLInkLevel style = VLInkLevel::primary;

    VLInk() = default;
    explicit VLInk(VLInkLevel level)
        : style(level)
    { }

    // 0 primary, 1 secondary, 2 tertiary, 3 quaternary, 4 quinary.
    unsigned level() const { return static_cast<unsigned>(style); }

    // The colour to draw with:
    //  - secondary or tertiary on a background of increased prominence (a selected row): white
    //    at opacity 0.85 (secondary) or 0.72 (tertiary);
    //  - secondary or tertiary otherwise: the dark or light palette's `dim` or `faint`, opaque;
    //  - any other level: no colour, meaning "draw with the platform's own style of this level".
    std::optional<QColor> resolve(bool dark, bool increasedProminence = false) const;
};
