/*
 * Chooses between Russian source texts and their English rows by one process-wide flag. The flag
 * starts empty and is filled from the preferred languages on the first read. Texts are looked up
 * on every call, so a view that asks again after the notifier's signal gets the new language.
 */
#include "OrlinGlass/GlassL10n.h"

#include "platform/PreferredLanguages.h"

#include <optional>

namespace {

// An empty optional means not yet decided, which differs from a stored false.
std::optional<bool> &flag()
{
    static std::optional<bool> ru;
    return ru;
}

} // namespace

namespace GlassL10n {

bool ru()
{
    if (!flag()) {
        const QStringList languages = PreferredLanguages::list();
        flag() = !languages.isEmpty() && languages.constFirst().startsWith(QLatin1String("ru"));
    }
    return *flag();
}

void setRu(bool on)
{
    // Reading through ru() fills an empty flag first, so the comparison is with the language in
    // force. With "ru-RU" first in the list, an initial setRu(true) sends no signal.
    const bool was = ru();
    // Stored before the signal, so that slots calling text() already get the new language.
    flag() = on;
    if (was != on)
        emit notifier().changed();
}

GlassL10nNotifier &notifier()
{
    static auto *notifier = new GlassL10nNotifier;
    return *notifier;
}

void resetForTesting()
{
    flag().reset();
}

const QHash<QString, QString> &en()
{
    // Two Russian forms may share one English word, as both words for "Light" do, so the table
    // cannot be turned round into English to Russian.
    static const QHash<QString, QString> table {
        { QStringLiteral("Стекло"), QStringLiteral("Glass") },
        { QStringLiteral("Сплошной"), QStringLiteral("Solid") },
        { QStringLiteral("Светлый"), QStringLiteral("Light") },
        { QStringLiteral("Тёплый"), QStringLiteral("Warm") },
        { QStringLiteral("Холодный"), QStringLiteral("Cool") },
        { QStringLiteral("Тема"), QStringLiteral("Theme") },
        { QStringLiteral("Системная"), QStringLiteral("System") },
        { QStringLiteral("Светлая"), QStringLiteral("Light") },
        { QStringLiteral("Тёмная"), QStringLiteral("Dark") },
        { QStringLiteral("Дизайн"), QStringLiteral("Design") },
        { QStringLiteral("Дизайн 1"), QStringLiteral("Design 1") },
        { QStringLiteral("Дизайн 2"), QStringLiteral("Design 2") },
        { QStringLiteral("Пресет"), QStringLiteral("Preset") },
        { QStringLiteral("Свой акцент"), QStringLiteral("Custom accent") },
        { QStringLiteral("Сбросить"), QStringLiteral("Reset") },
    };
    return table;
}

QString text(const QString &russian)
{
    if (ru())
        return russian;
    return en().value(russian, russian);
}

} // namespace GlassL10n
