// The per-app look tokens: each suite app's first look and its own six presets.

#include "Velmora/look/PresetRows.h"
#include "Velmora/look/Tokens.h"

namespace {

using VLTokensDetail::preset;

// Puts one app's row together from plain literals. Hue, glass and tint are three neighbouring
// doubles, so swapped values still compile; keep the order used by preset(), which takes a title
// and then the same five values. The list of presets comes by value and is moved on, so the list
// built in the call is not copied again.
VLAppTokens app(const char *name, const char *style, double hue, double glass, double tint, const char *theme,
    QList<VLPreset> presets)
{
    // The inner braces fill the starting look, between the name and the presets. The names are
    // Cyrillic literals, so they need fromUtf8(); reading them as Latin-1 would garble them.
    return { QString::fromUtf8(name), { QString::fromUtf8(style), hue, glass, tint, QString::fromUtf8(theme) },
        std::move(presets) };
}

} // namespace

// Rows are found by the app's key, such as "webbo", which is separate from the shown name:
// "airdrop" shows as "Тосслайн", so neither can be derived from the other. A key that is not in
// the table has no row; value() on the hash then gives a default-constructed entry, so a caller
// that must tell the difference needs contains() or find().
const QHash<QString, VLAppTokens> &VLTokens::apps()
{
    // Built on the first call and kept until the program ends. In each row the first preset
    // repeats the app's starting look, for example violet, 0.72, 0.25, 0.12, dark for "semmic", so
    // a change to one has to be made in the other too. Presets with the same title are separate
    // values: "Лёд" has hue 0.72 in "webbo" but 0.55 in "blinket", and editing one leaves the rest
    // alone. The presets keep their written order, while the order of the apps in a QHash is not
    // fixed.
    static const QHash<QString, VLAppTokens> table {
        { QStringLiteral("webbo"),
            app("Веббо", "ocean", 0.55, 0, 0, "system",
                {
                    preset("Как было", "ocean", 0.55, 0, 0, "system"),
                    preset("Эфир", "aurora", 0.72, 0.35, 0.18, "dark"),
                    preset("Лёд", "ice", 0.72, 0.55, 0.1, "light"),
                    preset("Неон", "neon", 0.72, 0.15, 0.12, "dark"),
                    preset("Мята", "mint", 0.4, 0, 0.08, "light"),
                    preset("Графит", "graphite", 0, 0, 0, "dark"),
                }) },
        { QStringLiteral("semmic"),
            app("Семмик", "violet", 0.72, 0.25, 0.12, "dark",
                {
                    preset("Как было", "violet", 0.72, 0.25, 0.12, "dark"),
                    preset("Светлая", "ocean", 0.55, 0, 0, "light"),
                    preset("Аврора", "aurora", 0.72, 0.35, 0.2, "dark"),
                    preset("Мята", "mint", 0.4, 0.15, 0.1, "dark"),
                    preset("Закат", "sunset", 0.05, 0.15, 0.1, "dark"),
                    preset("Графит", "graphite", 0.6, 0, 0, "system"),
                }) },
        { QStringLiteral("pevra"),
            app("Певра", "ocean", 0.6, 0, 0, "system",
                {
                    preset("Чёрная", "ocean", 0.6, 0, 0, "system"),
                    preset("Графит", "graphite", 0, 0, 0, "system"),
                    preset("Аврора", "aurora", 0.72, 0.35, 0.2, "system"),
                    preset("Неон", "neon", 0.72, 0.15, 0.12, "system"),
                    preset("Лёд", "ice", 0.72, 0.55, 0.1, "system"),
                    preset("Янтарь", "amber", 0.72, 0.25, 0.16, "system"),
                }) },
        { QStringLiteral("blinket"),
            app("Блинкет", "mint", 0.42, 0, 0, "system",
                {
                    preset("Как было", "mint", 0.42, 0, 0, "system"),
                    preset("Блинк", "ocean", 0.55, 0.2, 0.1, "system"),
                    preset("Закат", "sunset", 0.05, 0.25, 0.14, "system"),
                    preset("Аврора", "aurora", 0.72, 0.35, 0.18, "system"),
                    preset("Лёд", "ice", 0.55, 0.55, 0.1, "system"),
                    preset("Графит", "graphite", 0, 0, 0, "system"),
                }) },
        { QStringLiteral("airdrop"),
            app("Тосслайн", "ocean", 0.58, 0, 0, "system",
                {
                    preset("Как было", "ocean", 0.58, 0, 0, "system"),
                    preset("Эфир", "aurora", 0.72, 0.35, 0.18, "dark"),
                    preset("Лёд", "ice", 0.72, 0.55, 0.1, "light"),
                    preset("Неон", "neon", 0.72, 0.15, 0.12, "dark"),
                    preset("Мята", "mint", 0.4, 0, 0.08, "light"),
                    preset("Графит", "graphite", 0, 0, 0, "dark"),
                }) },
        { QStringLiteral("pictra"),
            app("Пиктра", "violet", 0.72, 0, 0, "dark",
                {
                    preset("Как было", "violet", 0.72, 0, 0, "dark"),
                    preset("Лёд", "ice", 0.72, 0.55, 0.1, "light"),
                    preset("Неон", "neon", 0.72, 0.15, 0.12, "dark"),
                    preset("Эфир", "aurora", 0.72, 0.35, 0.18, "dark"),
                    preset("Мята", "mint", 0.4, 0, 0.08, "light"),
                    preset("Графит", "graphite", 0, 0, 0, "dark"),
                }) },
        { QStringLiteral("tremmo"),
            app("Тремо", "sunset", 0.05, 0, 0.08, "dark",
                {
                    preset("Как было", "sunset", 0.05, 0, 0.08, "dark"),
                    preset("Ночь", "graphite", 0, 0, 0, "dark"),
                    preset("Океан", "ocean", 0.55, 0.3, 0.12, "dark"),
                    preset("Мята", "mint", 0.4, 0, 0.08, "light"),
                    preset("Песок", "gold", 0.1, 0, 0.06, "light"),
                    preset("Фиалка", "violet", 0.72, 0.35, 0.15, "dark"),
                }) },
        { QStringLiteral("hestor"),
            app("Хестор", "ocean", 0.62, 0.25, 0.12, "dark",
                {
                    preset("Ночь", "ocean", 0.62, 0.25, 0.12, "dark"),
                    preset("Хакер", "mint", 0.38, 0.15, 0.1, "dark"),
                    preset("Фиалка", "violet", 0.72, 0.3, 0.15, "dark"),
                    preset("Неон", "neon", 0.72, 0.2, 0.14, "dark"),
                    preset("Графит", "graphite", 0, 0, 0, "dark"),
                    preset("День", "ice", 0.58, 0.4, 0.06, "light"),
                }) },
        { QStringLiteral("brakka"),
            app("Бракка", "ocean", 0.58, 0.06, 0.04, "system",
                {
                    preset("Системная", "ocean", 0.58, 0.06, 0.04, "system"),
                    preset("Бумага", "gold", 0.1, 0, 0.05, "light"),
                    preset("Чернила", "ocean", 0.62, 0.1, 0.08, "dark"),
                    preset("Хвоя", "mint", 0.4, 0.12, 0.08, "dark"),
                    preset("Сургуч", "rose", 0.98, 0.08, 0.06, "light"),
                    preset("Сланец", "graphite", 0, 0.14, 0.02, "system"),
                }) },
    };
    // The reference stays valid for the whole run because the table is static. It is const, so a
    // caller that wants a changed look has to copy the entry.
    return table;
}
