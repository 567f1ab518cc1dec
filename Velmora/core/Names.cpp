/*
 * Holds bilingual names, picks the language they appear in and derives Latin spellings from
 * Russian text. The names' language sits in one lazily filled flag that current, other and both
 * consult at each call, so setRussian also changes what existing names show. The flag class serves
 * other text groups too, each with its own instance and table. When no English name is given, make
 * falls back on latin, which looks up one grapheme at a time in a fixed letter table.
 */
#include "Velmora/core/Names.h"

#include "Velmora/core/Graphemes.h"
#include "platform/Bundle.h"
#include "platform/PreferredLanguages.h"

#include <QHash>
#include <QHashFunctions>
#include <QMutex>

#include <cerrno>

namespace {

// Built once, on the first call, and only read afterwards, so threads can share it without a lock.
// Keys are lower case, so callers must fold case before a lookup. An empty value drops the letter,
// while a missing key leaves the character as it is.
const QHash<QString, QString> &transliteration()
{
    static const QHash<QString, QString> table = [] {
        const std::pair<const char *, const char *> rows[] = {
            { "а", "a" },
            { "б", "b" },
            { "в", "v" },
            { "г", "g" },
            { "д", "d" },
            { "е", "e" },
            { "ё", "e" },
            { "ж", "zh" },
            { "з", "z" },
            { "и", "i" },
            { "й", "y" },
            { "к", "k" },
            { "л", "l" },
            { "м", "m" },
            { "н", "n" },
            { "о", "o" },
            { "п", "p" },
            { "р", "r" },
            { "с", "s" },
            { "т", "t" },
            { "у", "u" },
            { "ф", "f" },
            { "х", "kh" },
            { "ц", "ts" },
            { "ч", "ch" },
            { "ш", "sh" },
            { "щ", "shch" },
            { "ъ", "" },
            { "ы", "y" },
            { "ь", "" },
            { "э", "e" },
            { "ю", "yu" },
            { "я", "ya" },
        };
        QHash<QString, QString> out;
        for (const auto &[letter, latin] : rows)
            out.insert(QString::fromUtf8(letter), QString::fromUtf8(latin));
        return out;
    }();
    return table;
}

// The first test excludes characters without case: "5" equals its own upper case but also its own
// lower case, so it doesn't count.
bool isUpperCase(const QString &character)
{
    return character.toLower() != character && character.toUpper() == character;
}

VLRussianFlag &namesRussian()
{
    static VLRussianFlag flag;
    return flag;
}

QString processName()
{
    return QString::fromLocal8Bit(program_invocation_short_name);
}

std::optional<QString> textEntry(const QVariantMap &entries, const QString &key)
{
    const QVariant value = entries.value(key);
    // The type is checked first because toString would also convert a number. A missing key gives
    // an invalid variant and is refused here too.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

VLName::VLName(const QString &ru, const QString &en)
    : ru(ru)
    , en(en.isEmpty() ? ru : en)
{ }

QString VLName::current() const
{
    return russian() ? ru : en;
}

QString VLName::other() const
{
    return russian() ? en : ru;
}

QString VLName::both() const
{
    if (ru == en)
        return ru;
    return current() + QStringLiteral(" · ") + other();
}

QJsonObject VLName::toJson() const
{
    return QJsonObject { { QStringLiteral("ru"), ru }, { QStringLiteral("en"), en } };
}

std::optional<VLName> VLName::fromJson(const QJsonObject &object)
{
    const QJsonValue ru = object.value(QStringLiteral("ru"));
    const QJsonValue en = object.value(QStringLiteral("en"));
    if (!ru.isString() || !en.isString())
        return std::nullopt;
    // Filled field by field, since the two-argument constructor would replace an empty English
    // text with the Russian one.
    VLName name;
    name.ru = ru.toString();
    name.en = en.toString();
    return name;
}

bool VLName::russian()
{
    return namesRussian().get();
}

bool VLName::prefersRussian()
{
    const QStringList preferred = PreferredLanguages::list();
    // Only the first entry counts: "en-US" followed by "ru-RU" gives false.
    return preferred.isEmpty() || preferred.first().startsWith(QLatin1String("ru"));
}

void VLName::setRussian(bool value)
{
    namesRussian().set(value);
}

void VLName::resetRussianForTesting()
{
    namesRussian().reset();
}

// The lock is held while the value is computed, so concurrent first callers agree on one result.
// prefersRussian must not call back into the same flag, as this mutex isn't recursive. After an
// earlier set(), the preferences aren't consulted.
bool VLRussianFlag::get()
{
    QMutexLocker locker(&m_lock);
    if (!m_value)
        m_value = VLName::prefersRussian();
    return *m_value;
}

void VLRussianFlag::set(bool value)
{
    QMutexLocker locker(&m_lock);
    m_value = value;
}

void VLRussianFlag::reset()
{
    QMutexLocker locker(&m_lock);
    m_value.reset();
}

QString VLRussianFlag::text(const VLTextTable &table, const QString &key)
{
    const auto found = table.constFind(key);
    if (found == table.cend())
        return key;
    return QString::fromUtf8(get() ? found->ru : found->en);
}

// The first entry that is a string wins, even an empty one; the process name is used only when all
// three lookups fail.
QString VLName::app()
{
    const Bundle &bundle = Bundle::main();
    const QString displayName = QStringLiteral("CFBundleDisplayName");
    if (const auto name = textEntry(bundle.localizedInfo, displayName))
        return *name;
    if (const auto name = textEntry(bundle.info, displayName))
        return *name;
    if (const auto name = textEntry(bundle.info, QStringLiteral("CFBundleName")))
        return *name;
    return processName();
}

QString VLName::latin(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QString &character : VLGraphemes::split(text)) {
        // Composing matters for letters such as "й": written as "и" plus a combining breve, it
        // becomes one code point before the lookup.
        const auto found = transliteration().constFind(character.toLower().normalized(QString::NormalizationForm_C));
        if (found == transliteration().constEnd()) {
            out += character;
        } else if (isUpperCase(character) && !found->isEmpty()) {
            // Only the first Latin letter is raised, so "Щ" gives "Shch". A capital hard or soft
            // sign has an empty value and adds nothing through the last branch.
            out += found->left(1).toUpper() + found->mid(1);
        } else {
            out += *found;
        }
    }
    return out;
}

VLName VLName::make(const QString &ru, const std::optional<QString> &en)
{
    QString english = en && !en->isEmpty() ? *en : latin(ru);
    // A text made only of signs, such as "ь", transliterates to nothing, so the Russian name
    // stands in.
    if (english.isEmpty())
        english = ru;
    VLName name;
    name.ru = ru;
    name.en = english;
    return name;
}

// Hashes the same two fields that equality compares, so equal names land in the same bucket; a
// field added to one must be considered in the other.
size_t qHash(const VLName &name, size_t seed)
{
    return qHashMulti(seed, name.ru, name.en);
}
