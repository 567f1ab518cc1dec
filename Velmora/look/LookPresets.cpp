/*
 * Moves the look as a whole: into a record, back from one, from a preset, to the defaults, or one
 * step back. snapshotChoice and use are the two directions that undo and the saved looks rely on,
 * and the setters of one such change run inside a Batch. A full choice sets everything, while a
 * preset touches only the parts it names. For undo, markUndo has to run before the change that is
 * to be taken back.
 */
#include "Velmora/look/Look.h"

#include "Velmora/core/Strings.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// Absorbs small rounding differences: 1.005 counts as 1, 1.02 does not.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

// The shortest digits that read back as the same double, so different values give different text
// and 0.1 stays "0.1".
QString number(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Optional parts are filled only where they say something: blur and veil with a picture, font and
// working when they differ from the default. use reads an absent part as that same default, so the
// two must agree on "system" and "dots".
VLLookChoice Look::snapshotChoice() const
{
    VLLookChoice c(m_style, m_hue, m_glass, m_tint, m_theme, m_textScale, m_contrast, m_radiusScale, m_density,
        m_ownAccent, m_ownBg, m_ownInk, m_image);
    if (m_image) {
        c.blur = m_imageBlur;
        c.veil = m_imageVeil;
    }
    if (m_fontID != QLatin1String("system"))
        c.font = m_fontID;
    if (m_working != QLatin1String("dots"))
        c.working = m_working;
    return c;
}

// Unlike the snapshot, this includes blur and veil even without a picture and writes the default
// font and working out. An absent colour or picture becomes an empty entry between its spaces.
QString Look::choiceKey() const
{
    return QStringList { m_style, number(m_hue), number(m_glass), number(m_tint), m_theme, number(m_textScale),
        number(m_contrast), number(m_radiusScale), number(m_density), m_ownAccent.value_or(QString()),
        m_ownBg.value_or(QString()), m_ownInk.value_or(QString()), m_image.value_or(QString()), number(m_imageBlur),
        number(m_imageVeil), m_fontID, m_working }
        .join(QLatin1Char(' '));
}

void Look::use(const VLLookChoice &choice)
{
    Batch batch(*this);
    setStyle(choice.style);
    setHue(choice.hue);
    setGlass(choice.glass);
    setTint(choice.tint);
    setTheme(choice.theme);
    setTextScale(choice.text);
    setContrast(choice.contrast);
    setRadiusScale(choice.radius);
    setDensity(choice.density);
    setOwnAccent(choice.accent);
    setOwnBg(choice.bg);
    setOwnInk(choice.ink);
    // An empty picture name counts as no picture.
    setImage(choice.image && !choice.image->isEmpty() ? choice.image : std::nullopt);
    // Absent parts go to their defaults instead of keeping the present value, so nothing of the
    // previous look shows through.
    setImageBlur(choice.blur.value_or(0));
    setImageVeil(choice.veil.value_or(0.5));
    setFontID(choice.font.value_or(QStringLiteral("system")));
    setWorking(choice.working.value_or(QStringLiteral("dots")));
}

void Look::use(const VLPreset &preset)
{
    Batch batch(*this);
    // Style, hue, glass, tint and the own colours go together. A preset that names a style but no
    // accent clears the user's own accent; one without a style leaves the whole group alone.
    if (!preset.style.isEmpty()) {
        setStyle(preset.style);
        setHue(preset.hue);
        setGlass(preset.glass);
        setTint(preset.tint);
        setOwnAccent(preset.accent);
        setOwnBg(preset.bg);
        setOwnInk(preset.ink);
    }
    if (!preset.theme.isEmpty())
        setTheme(preset.theme);
    if (preset.text)
        setTextScale(*preset.text);
    if (preset.contrast)
        setContrast(*preset.contrast);
    if (preset.radius)
        setRadiusScale(*preset.radius);
    if (preset.density)
        setDensity(*preset.density);
    // Three cases: absent keeps the present picture, an empty name removes it, and another name
    // sets it.
    if (preset.image)
        setImage(preset.image->isEmpty() ? std::nullopt : preset.image);
    if (preset.blur)
        setImageBlur(*preset.blur);
    if (preset.veil)
        setImageVeil(*preset.veil);
    if (preset.font)
        setFontID(*preset.font);
    if (preset.working)
        setWorking(*preset.working);
}

// Follows the rule by which a preset is applied: a part it does not name cannot make it count as
// off.
bool Look::isOn(const VLPreset &preset) const
{
    if (!preset.style.isEmpty()) {
        if (m_style != preset.style || !near(m_glass, preset.glass) || !near(m_tint, preset.tint))
            return false;
        // The hue decides only for the "custom" style; for other styles a different hue still
        // counts as on.
        if (preset.style == QLatin1String("custom") && !near(m_hue, preset.hue))
            return false;
        if (m_ownAccent != preset.accent || m_ownBg != preset.bg || m_ownInk != preset.ink)
            return false;
    }
    if (preset.image) {
        if (preset.image->isEmpty() ? m_image.has_value() : m_image != preset.image)
            return false;
    }
    if (preset.font && m_fontID != *preset.font)
        return false;
    if (!preset.theme.isEmpty() && m_theme != preset.theme)
        return false;
    if (preset.text && !near(m_textScale, *preset.text))
        return false;
    if (preset.contrast && !near(m_contrast, *preset.contrast))
        return false;
    if (preset.radius && !near(m_radiusScale, *preset.radius))
        return false;
    if (preset.density && !near(m_density, *preset.density))
        return false;
    return true;
}

QList<VLSkinSet> Look::sets() const
{
    QList<VLSkinSet> all;
    // The fallback title is looked up on each call and not stored, so it follows the current text
    // table.
    all.append(VLSkinSet { QStringLiteral("app"), m_appName.value_or(VL::t(QStringLiteral("look.main"))), m_presets });
    all.append(m_extraSets);
    for (const auto &set : VLTokens::skins())
        all.append(set);
    return all;
}

void Look::setExtraSets(const QList<VLSkinSet> &sets)
{
    m_extraSets = sets;
    emit changed();
}

void Look::reset()
{
    Batch batch(*this);
    setStyle(m_defaults.style);
    setHue(m_defaults.hue);
    setGlass(m_defaults.glass);
    setTint(m_defaults.tint);
    setTheme(m_defaults.theme);
    // The fixed values from here on are those that isTuneDefault and isPlusDefault test for and
    // that use falls back to. A default changed in one place must change in the others.
    setTextScale(1);
    setContrast(0);
    setRadiusScale(1);
    setDensity(1);
    setOwnAccent(std::nullopt);
    setOwnBg(std::nullopt);
    setOwnInk(std::nullopt);
    setImage(std::nullopt);
    setImageBlur(0);
    setImageVeil(0.5);
    setFontID(QStringLiteral("system"));
    setWorking(QStringLiteral("dots"));
}

void Look::setUndoChoice(const std::optional<VLLookChoice> &choice)
{
    m_undoChoice = choice;
    emit changed();
}

void Look::markUndo()
{
    setUndoChoice(snapshotChoice());
}

bool Look::canUndo() const
{
    // Having a record is not enough. Right after undo the look equals it, so this is false until
    // something changes again.
    return m_undoChoice && !(*m_undoChoice == snapshotChoice());
}

void Look::undo()
{
    if (!m_undoChoice)
        return;
    // use does not publish, because pullEnvironment also calls it to take over a look from the
    // shared file. Undo is the user's own change and is therefore published separately.
    use(*m_undoChoice);
    publishEnvironment();
}

bool Look::isTuneDefault() const
{
    return near(m_textScale, 1) && near(m_contrast, 0) && near(m_radiusScale, 1) && near(m_density, 1);
}

bool Look::isPlusDefault() const
{
    return !m_ownAccent && !m_ownBg && !m_ownInk && !m_image && m_fontID == QLatin1String("system")
        && m_working == QLatin1String("dots");
}

bool Look::isDefault() const
{
    return m_style == m_defaults.style && near(m_glass, m_defaults.glass) && near(m_tint, m_defaults.tint)
        && m_theme == m_defaults.theme && isTuneDefault() && isPlusDefault();
}

void Look::saveMine(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The new look goes first and an older one of the same name is left out: saving "Sea" into
    // Sky, Sea gives Sea, Sky.
    QList<VLMyLook> list { VLMyLook { trimmed, snapshotChoice() } };
    for (const auto &look : std::as_const(m_mine)) {
        if (look.name != trimmed)
            list.append(look);
    }
    m_mine = list;
    emit changed();
    VLLookMine::save(m_mine); // stores nothing when the list cannot be encoded
}

void Look::removeMine(const QString &name)
{
    // The name must match exactly; it is not trimmed here as it is in saveMine.
    m_mine.removeIf([&](const VLMyLook &look) { return look.name == name; });
    emit changed();
    VLLookMine::save(m_mine);
}

void Look::reloadMine()
{
    // Replaces the list in memory. If the stored one is missing or does not decode, the result is
    // an empty list.
    m_mine = VLLookMine::list();
    emit changed();
}
