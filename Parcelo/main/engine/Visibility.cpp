/*
 * Converts a visibility value to and from its stored word, and to the texts shown for it. The
 * stored words are fixed English, while titles and hints follow the app's language. The two
 * readers differ in strictness: fromRawValue refuses a word it does not know, parse settles on a
 * value for every input.
 */
#include "Parcelo/main/engine/Visibility.h"

#include "Parcelo/main/engine/Lang.h"

QString Visibility::rawValue() const
{
    switch (m_value) {
    case off:
        return QStringLiteral("Off");
    case contacts:
        return QStringLiteral("Contacts Only");
    case everyone:
        return QStringLiteral("Everyone");
    }
    // Reached only when m_value lies outside the enum, since each enumerator returns above.
    return {};
}

std::optional<Visibility> Visibility::fromRawValue(const QString &word)
{
    // Compares against rawValue(), so both directions share one set of words; "off" in lower case
    // matches none and gives nullopt.
    for (const Value value : allCases) {
        if (Visibility(value).rawValue() == word)
            return Visibility(value);
    }
    return std::nullopt;
}

QString Visibility::title() const
{
    switch (m_value) {
    case off:
        return L::t(QStringLiteral("Выкл"), QStringLiteral("Off"));
    case contacts:
        return L::t(QStringLiteral("Только контакты"), QStringLiteral("Contacts Only"));
    case everyone:
        return L::t(QStringLiteral("Для всех"), QStringLiteral("Everyone"));
    }
    return {};
}

QString Visibility::hint() const
{
    switch (m_value) {
    case off:
        return L::t(QStringLiteral("Мак не виден другим и не принимает файлы."),
            QStringLiteral("Your Mac is hidden and won't receive files."));
    case contacts:
        return L::t(
            QStringLiteral("Виден только тем, кто у вас в контактах. Если «не видит» — чаще всего дело в этом."),
            QStringLiteral("Visible only to people in your Contacts. This is the most common reason a phone "
                           "can't see your Mac."));
    case everyone:
        return L::t(QStringLiteral("Виден всем рядом. macOS сама вернёт «Только контакты» через 10 минут — это защита "
                                   "Apple."),
            QStringLiteral("Visible to everyone nearby. macOS switches back to Contacts Only after 10 minutes "
                           "— an Apple safety feature."));
    }
    return {};
}

Visibility Visibility::parse(const QString &text)
{
    // Trimming lets "Off\n" from a tool equal "off", while "offline" matches neither test and ends
    // as contacts.
    const QString word = text.trimmed().toLower();
    if (word.startsWith(QLatin1String("everyone")))
        return everyone;
    if (word == QLatin1String("off"))
        return off;
    return contacts;
}
