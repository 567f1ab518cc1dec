#include "platform/PreferredLanguages.h"

#include <QLocale>

namespace {

std::optional<QStringList> &fixed()
{
    static std::optional<QStringList> languages;
    return languages;
}

// "ru_RU.UTF-8" → "ru-RU"; the C and POSIX locales name no language.
QString tag(QString value)
{
    value = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    value.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (value == QLatin1String("C") || value == QLatin1String("POSIX"))
        return {};
    return value;
}

} // namespace

namespace PreferredLanguages {

QStringList list()
{
    if (fixed())
        return *fixed();
    QStringList out;
    // GNU LANGUAGE is the desktop's ordered list of interface languages.
    for (const QString &entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const QString t = tag(entry); !t.isEmpty() && !out.contains(t))
            out << t;
    }
    if (!out.isEmpty())
        return out;
    for (const QString &entry : QLocale::system().uiLanguages()) {
        if (const QString t = tag(entry); !t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

void setForTesting(std::optional<QStringList> languages)
{
    fixed() = std::move(languages);
}

} // namespace PreferredLanguages
