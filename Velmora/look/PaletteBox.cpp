/*
 * Holds one light and one dark palette behind a mutex and turns them into colours at the moment of
 * drawing. Writers store finished palettes or a maker. A read runs a pending maker with the lock
 * released, then takes the lock again to copy the palette out. A generation number, raised by both
 * kinds of write, tells a finished maker whether its result is still wanted. Live colours and ink
 * fetch such a copy from the shared box and do their own work on it.
 */
#include "Velmora/look/PaletteBox.h"

namespace {

VLPalette defaultPalette(bool dark)
{
    return VLPalette::make(VLRGB::fromHex(u"#8C6BFF"), VLRGB::fromHex(u"#40C7F2"), dark, 0, 0, 0, false, std::nullopt,
        std::nullopt, false);
}

} // namespace

VLPaletteBox::VLPaletteBox()
    : m_maker([] { return std::make_pair(defaultPalette(false), defaultPalette(true)); })
{ }

VLPaletteBox &VLPaletteBox::shared()
{
    static VLPaletteBox box;
    return box;
}

void VLPaletteBox::make() const
{
    // std::mutex is not recursive, so a maker that called set() under the lock would deadlock;
    // hence the copy.
    Maker maker;
    quint64 generation = 0;
    {
        std::lock_guard guard(m_lock);
        if (!m_maker)
            return;
        maker = m_maker;
        generation = m_generation;
    }
    auto [light, dark] = maker();
    std::lock_guard guard(m_lock);
    // A write during the maker's run has raised the number, and storing now would overwrite newer
    // state. Two readers running the same maker both pass this test, and the later one stores its
    // equivalent result again.
    if (generation != m_generation)
        return;
    m_l = std::move(light);
    m_d = std::move(dark);
    m_maker = nullptr;
}

VLPalette VLPaletteBox::l() const
{
    make();
    std::lock_guard guard(m_lock);
    return m_l;
}

VLPalette VLPaletteBox::d() const
{
    make();
    std::lock_guard guard(m_lock);
    return m_d;
}

VLPalette VLPaletteBox::palette(bool dark) const
{
    make();
    std::lock_guard guard(m_lock);
    return dark ? m_d : m_l;
}

void VLPaletteBox::set(const VLPalette &light, const VLPalette &dark)
{
    std::lock_guard guard(m_lock);
    m_l = light;
    m_d = dark;
    m_maker = nullptr;
    ++m_generation;
}

void VLPaletteBox::setMaker(Maker maker)
{
    std::lock_guard guard(m_lock);
    m_maker = std::move(maker);
    ++m_generation;
}

// An empty function becomes a null pointer, so isNull() is true and rgb() returns a default VLRGB
// instead of calling it.
VLLiveColor::VLLiveColor(Function f)
    : m_f(f ? std::make_shared<const Function>(std::move(f)) : nullptr)
{ }

VLRGB VLLiveColor::rgb(bool dark) const
{
    // The copy is taken under the lock; the function runs after it is released.
    const VLPalette p = VLPaletteBox::shared().palette(dark);
    return m_f ? (*m_f)(p) : VLRGB();
}

VLLiveColor vlLive(VLLiveColor::Function f)
{
    return VLLiveColor(std::move(f));
}

const VLLiveColor &vlDim()
{
    static const VLLiveColor dim = vlLive([](const VLPalette &p) { return p.dim; });
    return dim;
}

const VLLiveColor &vlFaint()
{
    static const VLLiveColor faint = vlLive([](const VLPalette &p) { return p.dim; });
    return faint;
}

VLLiveColor vlTone(const QString &name, const QString &base)
{
    // The name is matched once, here; the closure keeps a member pointer, so drawing costs no
    // string comparison.
    VLRGB VLPalette::*role = nullptr;
    if (name == u"good")
        role = &VLPalette::good;
    else if (name == u"warn")
        role = &VLPalette::warn;
    else if (name == u"bad")
        role = &VLPalette::bad;
    else if (name == u"info")
        role = &VLPalette::info;
    else if (name == u"busy")
        role = &VLPalette::busy;
    else if (name == u"idle")
        role = &VLPalette::idle;
    if (role)
        return vlLive([role](const VLPalette &p) { return p.*role; });
    const VLRGB fixed = VLRGB::fromHex(base);
    return vlLive([fixed](const VLPalette &) { return fixed; });
}

VLLiveColor vlReadable(const VLRGB &color, double soft)
{
    return vlLive([color, soft](const VLPalette &p) {
        VLRGBList blended;
        blended.reserve(p.samples.size());
        for (const VLRGB &s : p.samples)
            blended.push_back(color.over(s, soft));
        return color.ensure(blended, 4.65, p.bg.luminance() < 0.2).color;
    });
}

std::optional<QColor> VLInk::resolve(bool dark, bool increasedProminence) const
{
    // This test comes first so that the other levels never trigger a pending maker.
    if (style != VLInkLevel::secondary && style != VLInkLevel::tertiary)
        return std::nullopt;
    const bool secondary = style == VLInkLevel::secondary;
    if (increasedProminence)
        return QColor::fromRgbF(1, 1, 1, secondary ? 0.85f : 0.72f);
    const VLPalette p = VLPaletteBox::shared().palette(dark);
    return (secondary ? p.dim : p.faint).color();
}
