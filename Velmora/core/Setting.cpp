/*
 * Builds typed settings and judges what may be put in them. A value carries a tag saying which of
 * its fields counts (boolean, 64-bit integer or string), and a setting joins a key, a kind, a
 * default value and its texts. The factories set tags and store what they are given without
 * checking it; accepts tests one candidate against the kind, and problems goes over a whole list
 * and returns its findings as text. Values go to and from JSON text as single scalars. Equality
 * and hashing branch on the same tags, so a new case has to be added to both.
 */
#include "Velmora/core/Setting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Joins the names into one line for the brackets of a message: a and b give "a, b".
QString problemKeys(const QStringList &missing)
{
    return missing.join(QStringLiteral(", "));
}

} // namespace

VLValue VLValue::ofBool(bool on)
{
    VLValue v;
    v.m_case = Case::boolean;
    v.m_bool = on;
    return v;
}

VLValue VLValue::ofInt(qint64 number)
{
    VLValue v;
    v.m_case = Case::integer;
    v.m_int = number;
    return v;
}

VLValue VLValue::ofString(QString text)
{
    VLValue v;
    v.m_case = Case::string;
    v.m_string = std::move(text);
    return v;
}

// The three readers convert nothing: a value of another kind gives nullopt, so integer 1 is not
// read as true. A false, a zero or an empty string of the right kind is still a present result, so
// test the optional and not what it holds.
std::optional<bool> VLValue::asBool() const
{
    return m_case == Case::boolean ? std::optional<bool>(m_bool) : std::nullopt;
}

std::optional<qint64> VLValue::asInt() const
{
    return m_case == Case::integer ? std::optional<qint64>(m_int) : std::nullopt;
}

std::optional<QString> VLValue::asString() const
{
    return m_case == Case::string ? std::optional<QString>(m_string) : std::nullopt;
}

QJsonValue VLValue::toJson() const
{
    switch (m_case) {
    case Case::boolean:
        return m_bool;
    case Case::integer:
        return m_int;
    case Case::string:
        return m_string;
    }
    // Reached only by a case with no branch above; the default QJsonValue is JSON null, which
    // fromJson refuses.
    return {};
}

QByteArray VLValue::toJsonText() const
{
    // One element of a compact array, unwrapped.
    const QByteArray array = QJsonDocument(QJsonArray { toJson() }).toJson(QJsonDocument::Compact);
    // Drops the two brackets: for integer 5 the array text is [5], three bytes, and the one byte
    // from index 1 is kept.
    return array.mid(1, array.size() - 2);
}

// Reads back what toJsonText writes. Null, arrays, objects, reals and integers outside 64 bits
// give nullopt, the same answer as for malformed text.
std::optional<VLValue> VLValue::fromJson(const QByteArray &json)
{
    // The parser takes only arrays and objects at the top, so the value is read as the one
    // element of an array; anything that is not exactly one value fails there.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson('[' + json + ']', &error);
    // The size test is what refuses input that still parses once wrapped: empty text becomes []
    // with no elements, and 1,2 becomes [1,2] with two.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    const QJsonValue value = document.array().first();
    switch (value.type()) {
    case QJsonValue::Bool:
        return ofBool(value.toBool());
    // QJsonValue reports integers as Double too, so the type alone cannot tell 3 from 3.5. The
    // source text is passed on instead; with exactly one element in the array, that text is the
    // number itself once the outer whitespace is trimmed.
    case QJsonValue::Double:
        if (const auto number = wholeNumber(json.trimmed()))
            return ofInt(*number);
        return std::nullopt;
    case QJsonValue::String:
        return ofString(value.toString());
    default:
        return std::nullopt;
    }
}

// Gives the number only when its text has no point or exponent and fits qint64: -12 gives -12,
// while 3.0, 1e2 and 9223372036854775808 (one above the maximum) give nullopt.
std::optional<qint64> VLValue::wholeNumber(QByteArrayView jsonNumber)
{
    // Qt's parser keeps 3.0 and 1e2 as integers, so the text decides: a real stays a real.
    if (jsonNumber.isEmpty() || jsonNumber.contains('.') || jsonNumber.contains('e') || jsonNumber.contains('E'))
        return std::nullopt;
    bool ok = false;
    const qint64 number = jsonNumber.toByteArray().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Only the field chosen by the tag is compared, so values of different kinds are unequal whatever
// else they hold.
bool operator==(const VLValue &a, const VLValue &b)
{
    if (a.m_case != b.m_case)
        return false;
    switch (a.m_case) {
    case VLValue::Case::boolean:
        return a.m_bool == b.m_bool;
    case VLValue::Case::integer:
        return a.m_int == b.m_int;
    case VLValue::Case::string:
        return VLTexts::same(a.m_string, b.m_string);
    }
    return false;
}

// Must agree with operator==: equal values have to hash alike. Strings therefore go through
// VLTexts::hash, the partner of VLTexts::same, and not through Qt's own string hash. The optionals
// are dereferenced unchecked because the switch has already settled the kind.
size_t qHash(const VLValue &value, size_t seed)
{
    seed = qHashMulti(seed, int(value.kind()));
    switch (value.kind()) {
    case VLValue::Case::boolean:
        return qHashMulti(seed, *value.asBool());
    case VLValue::Case::integer:
        return qHashMulti(seed, *value.asInt());
    case VLValue::Case::string:
        return VLTexts::hash(*value.asString(), seed);
    }
    return seed;
}

VLChoice::VLChoice(QString value, VLText title)
    : value(std::move(value))
    , title(std::move(title))
{ }

bool operator==(const VLChoice &a, const VLChoice &b)
{
    return VLTexts::same(a.value, b.value) && a.title == b.title;
}

size_t qHash(const VLChoice &choice, size_t seed)
{
    return qHash(choice.title, VLTexts::hash(choice.value, seed));
}

VLSettingKind VLSettingKind::ofBool()
{
    VLSettingKind kind;
    kind.m_case = Case::boolean;
    return kind;
}

// The range and step are stored as given; a step below 1 is reported later by VLSetting::problems.
VLSettingKind VLSettingKind::ofInt(std::optional<VLIntRange> range, qint64 step)
{
    VLSettingKind kind;
    kind.m_case = Case::integer;
    kind.m_range = range;
    kind.m_step = step;
    return kind;
}

VLSettingKind VLSettingKind::ofString()
{
    VLSettingKind kind;
    kind.m_case = Case::string;
    return kind;
}

VLSettingKind VLSettingKind::ofChoice(QList<VLChoice> choices)
{
    VLSettingKind kind;
    kind.m_case = Case::choice;
    kind.m_choices = std::move(choices);
    return kind;
}

// Range and step count only for integers and the list only for choices; two boolean kinds, or two
// string kinds, are equal by the tag alone. Choices are compared as lists, so their order matters.
bool operator==(const VLSettingKind &a, const VLSettingKind &b)
{
    if (a.m_case != b.m_case)
        return false;
    switch (a.m_case) {
    case VLSettingKind::Case::integer:
        return a.m_range == b.m_range && a.m_step == b.m_step;
    case VLSettingKind::Case::choice:
        return a.m_choices == b.m_choices;
    case VLSettingKind::Case::boolean:
    case VLSettingKind::Case::string:
        return true;
    }
    return false;
}

size_t qHash(const VLSettingKind &kind, size_t seed)
{
    seed = qHashMulti(seed, int(kind.kind()));
    switch (kind.kind()) {
    case VLSettingKind::Case::integer:
        // The flag mixed in first keeps a kind without a range apart from one that has bounds.
        if (const auto range = kind.range())
            seed = qHashMulti(seed, true, range->lower, range->upper);
        else
            seed = qHashMulti(seed, false);
        return qHashMulti(seed, kind.step());
    case VLSettingKind::Case::choice:
        for (const VLChoice &choice : kind.choices())
            seed = qHash(choice, seed);
        return seed;
    case VLSettingKind::Case::boolean:
    case VLSettingKind::Case::string:
        return seed;
    }
    return seed;
}

// Does not check that the value suits the kind. The named factories below pair the two; a caller
// coming straight here has to do so itself.
VLSetting::VLSetting(QString key, VLSettingKind kind, VLValue value, VLText title, std::optional<VLText> note)
    : key(std::move(key))
    , kind(std::move(kind))
    , value(std::move(value))
    , title(std::move(title))
    , note(std::move(note))
{ }

VLSetting VLSetting::ofBool(QString key, bool value, VLText title, std::optional<VLText> note)
{
    return VLSetting(
        std::move(key), VLSettingKind::ofBool(), VLValue::ofBool(value), std::move(title), std::move(note));
}

VLSetting VLSetting::ofInt(
    QString key, qint64 value, VLText title, std::optional<VLIntRange> range, qint64 step, std::optional<VLText> note)
{
    return VLSetting(
        std::move(key), VLSettingKind::ofInt(range, step), VLValue::ofInt(value), std::move(title), std::move(note));
}

VLSetting VLSetting::ofString(QString key, QString value, VLText title, std::optional<VLText> note)
{
    return VLSetting(std::move(key), VLSettingKind::ofString(), VLValue::ofString(std::move(value)), std::move(title),
        std::move(note));
}

// A choice is held as a string value equal to one option's value. That the value is among the
// choices is not checked here, but by accepts when problems runs.
VLSetting VLSetting::ofChoice(
    QString key, QString value, VLText title, QList<VLChoice> choices, std::optional<VLText> note)
{
    return VLSetting(std::move(key), VLSettingKind::ofChoice(std::move(choices)), VLValue::ofString(std::move(value)),
        std::move(title), std::move(note));
}

// Tests the type first, then the limits of the kind. The step is not consulted, so an integer
// between two steps passes if the range admits it. Without a range any integer passes; without
// options no choice does.
bool VLSetting::accepts(const VLValue &candidate) const
{
    switch (kind.kind()) {
    case VLSettingKind::Case::boolean:
        return candidate.kind() == VLValue::Case::boolean;
    case VLSettingKind::Case::integer: {
        const auto number = candidate.asInt();
        if (!number)
            return false;
        const auto range = kind.range();
        return !range || range->contains(*number);
    }
    case VLSettingKind::Case::string:
        return candidate.kind() == VLValue::Case::string;
    case VLSettingKind::Case::choice: {
        const auto text = candidate.asString();
        if (!text)
            return false;
        const QList<VLChoice> options = kind.choices();
        return std::any_of(options.cbegin(), options.cend(),
            [&](const VLChoice &option) { return VLTexts::same(option.value, *text); });
    }
    }
    return false;
}

// Admits 1 to 64 characters from a-z, 0-9, dot, hyphen and underscore, with no dot in front:
// "a.b-1" passes, while "A", ".a" and "a/b" do not.
bool VLSetting::safe(const QString &key)
{
    if (key.isEmpty() || key.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool allowed
            = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    // Only ASCII is left, where every character is one code unit.
    return key.size() <= 64;
}

// The checks are independent, so one setting can add several lines, and an empty result means that
// none of them found anything. Lines follow the order of the settings.
QStringList VLSetting::problems(const QList<VLSetting> &settings)
{
    QStringList found;
    QSet<QString> seen;
    for (const VLSetting &setting : settings) {
        const QString &key = setting.key;
        if (!safe(key))
            found << QStringLiteral("ключ «") + key + QStringLiteral("»: только a-z, 0-9, точка, дефис, минус");
        // Keys are compared in composed form, so a letter typed as one code point or as base plus
        // accent counts as the same key. The test comes before the insert; otherwise each key
        // would match itself. A key present three times is reported twice.
        const QString seenKey = key.normalized(QString::NormalizationForm_C);
        if (seen.contains(seenKey))
            found << QStringLiteral("ключ «") + key + QStringLiteral("» повторяется");
        seen.insert(seenKey);
        if (const QStringList missing = setting.title.missing(); !missing.isEmpty())
            found << key + QStringLiteral(": нет подписи (") + problemKeys(missing) + QLatin1Char(')');
        if (setting.note) {
            if (const QStringList missing = setting.note->missing(); !missing.isEmpty())
                found << key + QStringLiteral(": нет пояснения (") + problemKeys(missing) + QLatin1Char(')');
        }
        if (!setting.accepts(setting.value))
            found << key + QStringLiteral(": умолчание не подходит к типу");
        if (setting.kind.kind() == VLSettingKind::Case::integer && setting.kind.step() < 1)
            found << key + QStringLiteral(": шаг меньше 1");
        if (setting.kind.kind() == VLSettingKind::Case::choice) {
            const QList<VLChoice> options = setting.kind.choices();
            // An empty list also fails the default check above, since no option can match, so such
            // a setting gives two lines.
            if (options.isEmpty())
                found << key + QStringLiteral(": нет вариантов");
            QSet<QString> values;
            for (const VLChoice &option : options)
                values.insert(option.value.normalized(QString::NormalizationForm_C));
            // A set drops duplicates, so a shortfall means repetition: a, a, b leave 2 values
            // against 3 options. One line is added however many repeat.
            if (values.size() != options.size())
                found << key + QStringLiteral(": варианты повторяются");
            for (const VLChoice &option : options) {
                if (const QStringList missing = option.title.missing(); !missing.isEmpty())
                    found << key + QLatin1Char('.') + option.value + QStringLiteral(": нет подписи (")
                            + problemKeys(missing) + QLatin1Char(')');
            }
        }
    }
    return found;
}

bool operator==(const VLSetting &a, const VLSetting &b)
{
    return VLTexts::same(a.key, b.key) && a.kind == b.kind && a.value == b.value && a.title == b.title
        && a.note == b.note;
}

size_t qHash(const VLSetting &setting, size_t seed)
{
    seed = VLTexts::hash(setting.key, seed);
    seed = qHash(setting.kind, seed);
    seed = qHash(setting.value, seed);
    seed = qHash(setting.title, seed);
    // The flag tells an absent note from a present one before the note's own hash is mixed in.
    return setting.note ? qHash(*setting.note, qHashMulti(seed, true)) : qHashMulti(seed, false);
}

QString rawValue(VLEdition edition)
{
    switch (edition) {
    case VLEdition::owner:
        return QStringLiteral("owner");
    case VLEdition::store:
        return QStringLiteral("store");
    }
    return {};
}

// The inverse of rawValue, and the two spellings must stay in step. The match is exact, case
// included: "Owner" gives nullopt.
std::optional<VLEdition> editionFromRaw(const QString &raw)
{
    if (raw == QLatin1String("owner"))
        return VLEdition::owner;
    if (raw == QLatin1String("store"))
        return VLEdition::store;
    return std::nullopt;
}

VLSettingsError::VLSettingsError(Case kind, const QString &text)
    : m_case(kind)
    , m_text(text)
{
    // Indexed by the enumerator's number, so the order here must follow that of Case, and a new
    // case needs a name here or the read runs past the end. Index 1 with text x gives
    // "VLSettingsError.wrongValue(x)".
    static const char *const names[] = { "undeclared", "wrongValue", "noStore" };
    m_what = QByteArray("VLSettingsError.") + names[int(kind)] + '(' + text.toUtf8() + ')';
}
