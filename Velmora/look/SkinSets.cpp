// The nine built-in skin sets shared by all suite apps.

#include "Velmora/look/PresetRows.h"
#include "Velmora/look/Tokens.h"

namespace {

using VLTokensDetail::preset;

// The row names are Cyrillic literals, so the bytes must be read as UTF-8; a Latin-1 conversion
// would garble them.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// A "wow" row: a free hue at glass 0.5 over one of the built-in backgrounds, veiled at 0.4, with
// its own accent, corner radius, font and working indicator.
VLPreset wow(const char *name, double hue, double tint, const char *theme, double radius, const char *accent,
    const char *image, const char *font, const char *working, double blur)
{
    // preset() takes hue, glass, tint in that order, so the fixed 0.5 sits between the two values
    // the row supplies. The parameters of this helper are runs of plain doubles and C strings, and
    // the compiler will not notice two swapped ones. In the first row 0.47 is the hue, 0.06 the
    // tint, 1.3 the radius and the final 4 the blur.
    VLPreset p = preset(name, "custom", hue, 0.5, tint, theme);
    p.radius = radius;
    p.accent = text(accent);
    p.image = text(image);
    p.font = text(font);
    p.working = text(working);
    p.blur = blur;
    p.veil = 0.4;
    return p;
}

// A "themes" row: a free hue with its own accent and background colours and no picture.
VLPreset themed(
    const char *name, double hue, const char *theme, const char *accent, const char *bg, const char *font = nullptr)
{
    // Glass and tint are both 0, so the row asks for an opaque window and mixes no style colour
    // into the backgrounds; its own bg supplies the colour instead. The image is assigned
    // explicitly, unlike in rows built by preset() alone, which leave that field at its default.
    // The font is likewise left alone unless the row names one, as "Бумага" does with "serif".
    VLPreset p = preset(name, "custom", hue, 0, 0, theme);
    p.accent = text(accent);
    p.bg = text(bg);
    p.image = QString();
    if (font)
        p.font = text(font);
    return p;
}

// A "comfort" or "shape" row: only the tuning values it gives, the rest of the look untouched.
struct Tuning {
    // An absent value differs from zero throughout this struct: "Острая" sets radius to a real 0,
    // while "Мягкая" leaves text, contrast and density empty. The rows use designated
    // initialisers, which C++ requires in declaration order, so reordering these members breaks
    // the table. Text values in the rows run from 0.9 to 1.25, with 1 in the plain row "Обычная".
    std::optional<double> text = std::nullopt;
    // The rows use 0 for normal, 0.3 with large text and 1 for the two high-contrast looks,
    // matching the 0...1 range VLPalette::make accepts.
    std::optional<double> contrast = std::nullopt;
    // Runs from 0 in "Острая" to 1.8 in "Круглая", with 1 in the plain row.
    std::optional<double> radius = std::nullopt;
    // Runs from 0.75 in "Таблица" to 1.25 in "Просторная", with 1 in the plain row.
    std::optional<double> density = std::nullopt;
};

VLPreset tuned(const char *name, const char *style, double hue, const char *theme, Tuning t)
{
    // Hue, glass and tint are written even for a row that is only about tuning, so a 0 there does
    // not show that the row chose zero. The optionals are then copied as they are, empty ones
    // included: "Плотная" ends up with text 0.92, radius 0.6 and density 0.8, and no contrast.
    VLPreset p = preset(name, style, hue, 0, 0, theme);
    p.text = t.text;
    p.contrast = t.contrast;
    p.radius = t.radius;
    p.density = t.density;
    return p;
}

VLSkinSet set(const char *id, const char *name, QList<VLPreset> presets)
{
    // The braces fill the set by position: id, shown name, rows. The rows arrive by value, so the
    // list can be moved in without another copy.
    return { text(id), text(name), std::move(presets) };
}

} // namespace

const QList<VLSkinSet> &VLTokens::skins()
{
    // Built on the first call, which C++ makes thread-safe, and constant afterwards. Row names are
    // unique within a set but not across sets: "Полночь" has hue 0.62 in "themes" and 0.64 in
    // "classic", so a row must be identified by its set as well. The style, background, font and
    // working ids are plain strings that match the tables in Tokens.cpp; renaming one there means
    // changing it here too. "custom" is the exception, a style id that neither style table lists.
    static const QList<VLSkinSet> list {
        set("wow", "Вау",
            {
                wow("Сияние", 0.47, 0.06, "dark", 1.3, "#5EEAD4", "aurora", "rounded", "orbit", 4),
                wow("Неон", 0.88, 0.08, "dark", 0.7, "#FF4FD8", "neon", "mono", "wave", 8),
                wow("Дюна", 0.07, 0.04, "light", 1.2, "#C2570C", "dune", "serif", "pulse", 3),
                wow("Глубина", 0.56, 0.05, "dark", 1.5, "#38BDF8", "abyss", "rounded", "arc", 2),
                wow("Мрамор", 0.74, 0, "light", 0.8, "#7C3AED", "marble", "serif", "bounce", 0),
            }),
        set("themes", "Темы",
            {
                themed("Полночь", 0.62, "dark", "#7AA2FF", "#0B1020"),
                themed("Графит", 0.08, "dark", "#FF9F0A", "#1C1C1E"),
                themed("Хвоя", 0.42, "dark", "#34D399", "#0F2A22"),
                themed("Вино", 0.95, "dark", "#FB7185", "#2A0F1E"),
                themed("Бумага", 0.07, "light", "#B45309", "#FAF6EE", "serif"),
                themed("Мята", 0.45, "light", "#0F766E", "#EAF7F1"),
                themed("Сакура", 0.93, "light", "#DB2777", "#FFF1F5"),
                [] {
                    // A lambda called on the spot builds this row because themed() would force the
                    // "custom" style and demand an accent and a background colour, while this one
                    // keeps "violet". It is the one row in these sets whose theme is "auto".
                    VLPreset p = preset("По времени суток", "violet", 0.72, 0, 0, "auto");
                    p.image = QString();
                    return p;
                }(),
            }),
        set("glass", "Стекло",
            {
                preset("Прозрачная", "ocean", 0.58, 0.7, 0.06, "system"),
                preset("Лёд", "ice", 0.58, 0.6, 0.1, "light"),
                preset("Аврора", "aurora", 0.72, 0.45, 0.2, "dark"),
                preset("Дымка", "graphite", 0.6, 0.55, 0.05, "system"),
                preset("Жемчуг", "rose", 0.9, 0.5, 0.08, "light"),
                preset("Ночное стекло", "violet", 0.72, 0.5, 0.14, "dark"),
            }),
        set("sheer", "Прозрачные",
            {
                preset("Как Дрален", "ocean", 0.58, 0.9, 0.04, "dark"),
                preset("Дым", "graphite", 0.6, 0.6, 0.02, "dark"),
                preset("Туман", "graphite", 0.6, 0.6, 0.02, "light"),
                preset("Вуаль", "ice", 0.58, 0.9, 0.05, "light"),
                preset("Ночь", "violet", 0.72, 0.75, 0.1, "dark"),
                preset("Кристалл", "ice", 0.58, 0.9, 0.04, "system"),
            }),
        set("mood", "Настроения",
            {
                preset("Рассвет", "dawn", 0.06, 0.2, 0.1, "light"),
                preset("Хвоя", "pine", 0.42, 0.3, 0.12, "dark"),
                preset("Глубина", "deep", 0.62, 0.35, 0.14, "dark"),
                preset("Сакура", "sakura", 0.95, 0.25, 0.1, "light"),
                preset("Лаванда", "lavender", 0.75, 0.3, 0.12, "light"),
                preset("Уголь", "ember", 0.07, 0.2, 0.08, "dark"),
            }),
        set("classic", "Классика",
            {
                preset("Системная", "violet", 0.72, 0, 0, "system"),
                preset("Светлая", "ocean", 0.58, 0, 0, "light"),
                preset("Тёмная", "ocean", 0.58, 0, 0, "dark"),
                preset("Графит", "graphite", 0.6, 0, 0, "dark"),
                preset("Бумага", "gold", 0.1, 0, 0.05, "light"),
                preset("Полночь", "custom", 0.64, 0, 0.1, "dark"),
            }),
        set("color", "Цветные",
            {
                preset("Море", "custom", 0.55, 0.12, 0.12, "dark"),
                preset("Лес", "custom", 0.34, 0.12, 0.12, "dark"),
                preset("Закат", "sunset", 0.05, 0.1, 0.14, "dark"),
                preset("Роза", "rose", 0.9, 0.1, 0.12, "light"),
                preset("Неон", "neon", 0.72, 0.15, 0.14, "dark"),
                preset("Янтарь", "amber", 0.08, 0.2, 0.16, "dark"),
            }),
        set("comfort", "Удобство",
            {
                tuned("Обычная", "", 0, "", { .text = 1, .contrast = 0, .radius = 1, .density = 1 }),
                tuned("Крупный текст", "", 0, "", { .text = 1.25, .contrast = 0.3, .density = 1.1 }),
                tuned("Контраст светлая", "graphite", 0.6, "light", { .contrast = 1 }),
                tuned("Контраст тёмная", "graphite", 0.6, "dark", { .contrast = 1 }),
                tuned("Плотная", "", 0, "", { .text = 0.92, .radius = 0.6, .density = 0.8 }),
                tuned("Просторная", "", 0, "", { .text = 1.08, .radius = 1.3, .density = 1.25 }),
            }),
        set("shape", "Форма",
            {
                tuned("Строгая", "", 0, "", { .radius = 0.3 }),
                tuned("Мягкая", "", 0, "", { .radius = 1.5 }),
                tuned("Круглая", "", 0, "", { .radius = 1.8, .density = 1.1 }),
                tuned("Таблица", "", 0, "", { .text = 0.9, .radius = 0.5, .density = 0.75 }),
                tuned("Карточки", "", 0, "", { .radius = 1.2, .density = 1.15 }),
                tuned("Острая", "", 0, "", { .radius = 0 }),
            }),
    };
    return list;
}
