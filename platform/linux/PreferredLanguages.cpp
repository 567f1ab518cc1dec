#include "platform/PreferredLanguages.h"

namespace {

std::optional<QStringList> &fixed()
{
    static std::optional<QStringList> languages;
    return languages;
}

// "ru_RU.UTF-8" → "ru-RU", "sr_RS@latin" → "sr-RS"; empty for the C and POSIX locales, which
// name no language.
QString tag(QString value)
{
    value = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    value.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (value == QLatin1String("C") || value == QLatin1String("POSIX"))
        return {};
    return value;
}

// The locale that decides the language of messages, taken as the C library does: the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
QString messagesLocale()
{
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

namespace PreferredLanguages {

QStringList list()
{
    if (fixed())
        return *fixed();
    // An unset, C or POSIX locale speaks English. Like gettext, the desktop's LANGUAGE list is
    // not looked at then, so every text of the app agrees on English.
    const QString locale = tag(messagesLocale());
    if (locale.isEmpty())
        return { QStringLiteral("en") };
    // GNU LANGUAGE is the desktop's ordered list of interface languages; without one, the
    // locale's own language is the only entry.
    QStringList out;
    for (const QString &entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const QString t = tag(entry); !t.isEmpty() && !out.contains(t))
            out << t;
    }
    if (out.isEmpty())
        out << locale;
    return out;
}

void setForTesting(std::optional<QStringList> languages)
{
    fixed() = std::move(languages);
}

} // namespace PreferredLanguages
