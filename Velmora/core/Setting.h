#pragma once

#include "Velmora/core/Text.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

// The value one setting holds: a switch, a whole number or a text, never anything else.
class VLValue
{
public:
    enum class Case { boolean, integer, string }; // in this order: 0, 1, 2 in the hash

    static VLValue ofBool(bool on);
    static VLValue ofInt(qint64 number);
    static VLValue ofString(QString text);
    // A pointer or a Boolean would otherwise slip in through a conversion.
    template<typename P>
    requires std::is_pointer_v<P>
    static VLValue ofBool(P) = delete;
    template<std::same_as<bool> B> static VLValue ofInt(B) = delete;

    VLValue() = default; // false, for containers that need a value to start from

    Case kind() const { return m_case; }
    std::optional<bool> asBool() const;
    std::optional<qint64> asInt() const;
    std::optional<QString> asString() const;

    // A single bare JSON value: true/false, a number or a string.
    QJsonValue toJson() const;
    QByteArray toJsonText() const;
    // Tries a Boolean, then a whole number that fits 64 bits, then a text. A number written with
    // a fraction or an exponent (4.5, 3.0, 1e2) is no whole number; null, arrays and objects
    // decode to nothing.
    static std::optional<VLValue> fromJson(const QByteArray &json);
    // The whole number a JSON number's own text stands for: nothing when it is written with a
    // fraction or an exponent, or does not fit 64 bits.
    static std::optional<qint64> wholeNumber(QByteArrayView jsonNumber);

    friend bool operator==(const VLValue &a, const VLValue &b);

private:
    Case m_case = Case::boolean;
    bool m_bool = false;
    qint64 m_int = 0;
    QString m_string;
};

size_t qHash(const VLValue &value, size_t seed = 0);

// One option of a choice setting: the stored value and its label.
struct VLChoice {
    QString value;
    VLText title;

    VLChoice() = default;
    VLChoice(QString value, VLText title);

    friend bool operator==(const VLChoice &a, const VLChoice &b);
};

size_t qHash(const VLChoice &choice, size_t seed = 0);

// A closed range of whole numbers, bounds included.
struct VLIntRange {
    qint64 lower = 0;
    qint64 upper = 0;

    bool contains(qint64 number) const { return lower <= number && number <= upper; }
    friend bool operator==(const VLIntRange &, const VLIntRange &) = default;
};

// What kind of control a setting is: a switch, a whole number (inside an optional range, offered
// in steps of `step`), free text, or one of a list of choices stored as the option's value.
class VLSettingKind
{
public:
    enum class Case { boolean, integer, string, choice }; // 0 to 3 in the hash

    static VLSettingKind ofBool();
    static VLSettingKind ofInt(std::optional<VLIntRange> range = std::nullopt, qint64 step = 1);
    static VLSettingKind ofString();
    static VLSettingKind ofChoice(QList<VLChoice> choices);

    Case kind() const { return m_case; }
    std::optional<VLIntRange> range() const { return m_range; } // whole numbers only
    qint64 step() const { return m_step; } // whole numbers only
    QList<VLChoice> choices() const { return m_choices; } // choices only

    friend bool operator==(const VLSettingKind &a, const VLSettingKind &b);

private:
    Case m_case = Case::boolean;
    std::optional<VLIntRange> m_range;
    qint64 m_step = 0;
    QList<VLChoice> m_choices;
};

size_t qHash(const VLSettingKind &kind, size_t seed = 0);

// One setting a module declares. The factories take the declaration as written: a default that
// does not fit its kind is kept, and problems() reports it.
struct VLSetting {
    QString key; // the stored key, unique within a module
    VLSettingKind kind;
    VLValue value; // the default
    VLText title;
    std::optional<VLText> note;

    VLSetting(QString key, VLSettingKind kind, VLValue value, VLText title, std::optional<VLText> note = std::nullopt);

    static VLSetting ofBool(QString key, bool value, VLText title, std::optional<VLText> note = std::nullopt);
    static VLSetting ofInt(QString key, qint64 value, VLText title, std::optional<VLIntRange> range = std::nullopt,
        qint64 step = 1, std::optional<VLText> note = std::nullopt);
    static VLSetting ofString(QString key, QString value, VLText title, std::optional<VLText> note = std::nullopt);
    static VLSetting ofChoice(
        QString key, QString value, VLText title, QList<VLChoice> choices, std::optional<VLText> note = std::nullopt);

    QString id() const { return key; }

    // Whether the value fits the kind: a Boolean for a switch, a whole number inside the range (when
    // there is one) whatever the step, any text for free text, an option's exact value for a choice.
    bool accepts(const VLValue &candidate) const;

    // Whether a key or a module id has the allowed form: 1 to 64 characters from a-z, 0-9, ".", "-"
    // and "_", not beginning with ".".
    static bool safe(const QString &key);

    // Every problem of a list of declarations, in Russian, in the order found; empty when sound.
    static QStringList problems(const QList<VLSetting> &settings);

    friend bool operator==(const VLSetting &a, const VLSetting &b);
};

size_t qHash(const VLSetting &setting, size_t seed = 0);

// Which edition of a product this build is; it picks the settings store.
enum class VLEdition { owner, store };

QString rawValue(VLEdition edition);
std::optional<VLEdition> editionFromRaw(const QString &raw); // exact texts only
inline constexpr VLEdition currentEdition = VLEdition::owner;

// What settings operations throw. It carries a key (or a suite name) but no user text.
class VLSettingsError : public std::exception
{
public:
    enum class Case {
        undeclared, // a key the module does not declare was to be changed or reset
        wrongValue, // a value that does not fit the setting
        noStore, // the shared defaults suite cannot be opened for writing
    };

    static VLSettingsError undeclared(const QString &key) { return VLSettingsError(Case::undeclared, key); }
    static VLSettingsError wrongValue(const QString &key) { return VLSettingsError(Case::wrongValue, key); }
    static VLSettingsError noStore(const QString &suite) { return VLSettingsError(Case::noStore, suite); }

    Case kind() const { return m_case; }
    QString text() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const VLSettingsError &a, const VLSettingsError &b)
    {
        return a.m_case == b.m_case && a.m_text == b.m_text;
    }

private:
    VLSettingsError(Case kind, const QString &text);

    Case m_case;
    QString m_text;
    QByteArray m_what; // for logs and test failures only
};
