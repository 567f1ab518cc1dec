#pragma once

#include <QString>

#include <array>
#include <optional>

// Who may see this computer in AirDrop. The stored words are those of the system preference
// "com.apple.sharingd" / "DiscoverableMode".
class Visibility
{
public:
    enum Value { off, contacts, everyone };

    constexpr Visibility(Value value = contacts)
        : m_value(value)
    { }
    constexpr operator Value() const { return m_value; }

    // off, contacts, everyone: the order of menus and pickers.
    static constexpr std::array<Value, 3> allCases { off, contacts, everyone };

    // The stored word ("Off", "Contacts Only", "Everyone").
    QString rawValue() const;
    // Only an exact, case-sensitive stored word gives a value.
    static std::optional<Visibility> fromRawValue(const QString &word);

    // Short name and one explanatory sentence, in the app's language.
    QString title() const;
    QString hint() const;

    // What the preferences tool printed: a text starting with "everyone" (any case) is
    // everyone, exactly "off" is off, anything else (empty text and error messages included)
    // is contacts. Never fails.
    static Visibility parse(const QString &text);

private:
    Value m_value;
};
