/*
 * Supplies the fixed tables of the look: palette rules, defaults, status colours, fonts, working
 * indicators, backgrounds, styles and presets. Each accessor returns a reference to a
 * function-local constant that is built on its first call and then lives for the rest of the
 * process, so callers may keep the reference. Entries refer to one another by string id alone, and
 * the compiler checks none of those links.
 */
#include "Velmora/look/Tokens.h"

#include "Velmora/look/PresetRows.h"

#include <cmath>

namespace {

using VLTokensDetail::preset;

// The style colours are written to four decimals per channel.
double fourDecimals(double v)
{
    // For example 0.549019 becomes 5490.19, rounds to 5490 and comes back as 0.549.
    return std::round(v * 10000) / 10000;
}

QColor styleColor(const QString &hex)
{
    const VLRGB c = VLRGB::fromHex(hex);
    return QColor::fromRgbF(float(fourDecimals(c.r)), float(fourDecimals(c.g)), float(fourDecimals(c.b)), 1.0f);
}

VLStyle style(const char *id, const char *name, const char *hexA, const char *hexB)
{
    const QString a = QString::fromLatin1(hexA);
    const QString b = QString::fromLatin1(hexB);
    // The hexadecimal text is kept beside the parsed colours because rounding to four decimals
    // makes the QColor slightly different from what the text says.
    return { QString::fromUtf8(id), QString::fromUtf8(name), styleColor(a), styleColor(b), a, b };
}

} // namespace

namespace VLTokens {

const VLPaletteRules &palette()
{
    static const VLPaletteRules rules;
    return rules;
}

const VLLookDefaults &defaults()
{
    // The same values as the first row of presets() and the "Системная" row of the "classic" skin
    // set; change them together if the default look is to stay selectable there.
    static const VLLookDefaults d { QStringLiteral("violet"), 0.72, 0, 0, QStringLiteral("system") };
    return d;
}

const VLStatusColors &status()
{
    // The order is positional and all six have the same type, so a swap would compile. vlTone
    // knows each of these names, so the colours follow the palette and the base text goes unused.
    // Building them reads no palette, so it does not trigger a pending maker.
    static const VLStatusColors colors {
        vlTone(QStringLiteral("good"), statusBase::good.toString()),
        vlTone(QStringLiteral("warn"), statusBase::warn.toString()),
        vlTone(QStringLiteral("bad"), statusBase::bad.toString()),
        vlTone(QStringLiteral("idle"), statusBase::idle.toString()),
        vlTone(QStringLiteral("info"), statusBase::info.toString()),
        vlTone(QStringLiteral("busy"), statusBase::busy.toString()),
    };
    return colors;
}

const QList<FontChoice> &fonts()
{
    // The third string is a separate design name, not a copy of the id: "system" maps to "default"
    // and "mono" to "monospaced".
    static const QList<FontChoice> list {
        { QStringLiteral("system"), QStringLiteral("Обычный"), QStringLiteral("default") },
        { QStringLiteral("rounded"), QStringLiteral("Круглый"), QStringLiteral("rounded") },
        { QStringLiteral("serif"), QStringLiteral("С засечками"), QStringLiteral("serif") },
        { QStringLiteral("mono"), QStringLiteral("Моно"), QStringLiteral("monospaced") },
    };
    return list;
}

const QList<Named> &working()
{
    // The "wow" skin rows use these ids, apart from "dots".
    static const QList<Named> list {
        { QStringLiteral("dots"), QStringLiteral("Точки") },
        { QStringLiteral("arc"), QStringLiteral("Дуга") },
        { QStringLiteral("orbit"), QStringLiteral("Орбита") },
        { QStringLiteral("pulse"), QStringLiteral("Пульс") },
        { QStringLiteral("wave"), QStringLiteral("Волна") },
        { QStringLiteral("bounce"), QStringLiteral("Прыжки") },
    };
    return list;
}

const QList<Named> &backgrounds()
{
    // The first five are the pictures of the "wow" skin rows. Ids such as "aurora", "neon" and
    // "sakura" also name styles, so an id means something only together with its table.
    static const QList<Named> list {
        { QStringLiteral("aurora"), QStringLiteral("Сияние") },
        { QStringLiteral("neon"), QStringLiteral("Неон") },
        { QStringLiteral("dune"), QStringLiteral("Дюна") },
        { QStringLiteral("abyss"), QStringLiteral("Глубина") },
        { QStringLiteral("marble"), QStringLiteral("Мрамор") },
        { QStringLiteral("sakura"), QStringLiteral("Сакура") },
        { QStringLiteral("forest"), QStringLiteral("Лес") },
        { QStringLiteral("cosmos"), QStringLiteral("Космос") },
    };
    return list;
}

const QList<VLStyle> &styles()
{
    static const QList<VLStyle> list {
        style("violet", "Фиалка", "#8C6BFF", "#40C7F2"),
        style("ocean", "Океан", "#2178FA", "#2EDBCC"),
        style("sunset", "Закат", "#FF615C", "#FFB33D"),
        style("mint", "Мята", "#1FBF8C", "#8CE661"),
        style("rose", "Роза", "#F5549E", "#AD66FF"),
        style("gold", "Золото", "#EBA833", "#FFDB73"),
        style("graphite", "Графит", "#6B7387", "#A8B0C2"),
    };
    return list;
}

const QList<VLStyle> &extra()
{
    // No id here repeats one from styles(), so a search through both lists finds at most one
    // match. The skin sets draw on both, for instance "ocean" from there and "ice" from here.
    static const QList<VLStyle> list {
        style("aurora", "Аврора", "#1AD9B8", "#9E61FF"),
        style("neon", "Неон", "#FF38B8", "#29E0FF"),
        style("ice", "Лёд", "#5CB3FF", "#B3E6FF"),
        style("amber", "Янтарь", "#FFA329", "#E64D3D"),
        style("dawn", "Рассвет", "#E8683F", "#F2A65A"),
        style("pine", "Хвоя", "#2F9E6E", "#B5D86A"),
        style("deep", "Глубина", "#2F6BFF", "#22C3D6"),
        style("sakura", "Сакура", "#E0528C", "#F59AB5"),
        style("lavender", "Лаванда", "#7C5CE0", "#C08CF0"),
        style("ember", "Уголь", "#E8792B", "#D8433F"),
    };
    return list;
}

const QList<VLPreset> &presets()
{
    // Names shared with the skin sets do not mean equal rows: "Море" has tint 0.1 here and 0.12 in
    // the "color" set.
    static const QList<VLPreset> list {
        preset("Классика", "violet", 0.72, 0, 0, "system"),
        preset("Сирень", "custom", 0.705, 0, 0.1, "system"),
        preset("Море", "custom", 0.55, 0.12, 0.1, "dark"),
        preset("Лес", "custom", 0.34, 0.12, 0.1, "dark"),
        preset("Закат", "custom", 0.04, 0.1, 0.12, "dark"),
        preset("Лёд", "custom", 0.58, 0.12, 0.06, "light"),
    };
    return list;
}

} // namespace VLTokens
