/*
 * Holds one text in three languages and picks, checks, stores and compares it. Equality and
 * hashing both rest on Unicode normalization form C, so texts that compare equal also hash equal,
 * as a QHash or QSet key needs. A change to one side must be made to the other.
 */
#include "Velmora/core/Text.h"

#include "Velmora/core/hub/JsonFields.h"

namespace {

// Spaces, tabs and the other space separators; line breaks are kept.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        // A tab is a control character, not a space separator, so it needs its own test. An empty
        // text passes the loop and is blank.
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

VLText::VLText(QString ru, QString en, QString id)
    : ru(std::move(ru))
    , en(std::move(en))
    , id(std::move(id))
{ }

QString VLText::text(const QString &language) const
{
    if (language == QLatin1String("ru"))
        return ru;
    if (language == QLatin1String("id"))
        return id;
    return en;
}

QStringList VLText::missing() const
{
    QStringList keys;
    if (isBlank(ru))
        keys << QStringLiteral("ru");
    if (isBlank(en))
        keys << QStringLiteral("en");
    if (isBlank(id))
        keys << QStringLiteral("id");
    return keys;
}

QJsonObject VLText::toJson() const
{
    return {
        { QStringLiteral("ru"), ru },
        { QStringLiteral("en"), en },
        { QStringLiteral("id"), id },
    };
}

std::optional<VLText> VLText::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto ru = VLJsonFields::text(object.value(QStringLiteral("ru")));
    const auto en = VLJsonFields::text(object.value(QStringLiteral("en")));
    const auto id = VLJsonFields::text(object.value(QStringLiteral("id")));
    // All or nothing: one unusable language rejects the whole text instead of leaving a gap.
    if (!ru || !en || !id)
        return std::nullopt;
    return VLText(*ru, *en, *id);
}

bool operator==(const VLText &a, const VLText &b)
{
    return VLTexts::same(a.ru, b.ru) && VLTexts::same(a.en, b.en) && VLTexts::same(a.id, b.id);
}

size_t qHash(const VLText &text, size_t seed)
{
    // Each hash seeds the next, so the same words under different languages generally hash
    // differently.
    seed = VLTexts::hash(text.ru, seed);
    seed = VLTexts::hash(text.en, seed);
    return VLTexts::hash(text.id, seed);
}

namespace VLTexts {

bool same(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Normalization leaves ASCII unchanged, so two differing ASCII texts cannot be equivalent and
    // the costly step is skipped.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

size_t hash(const QString &text, size_t seed)
{
    // Skipping ASCII does not alter the result. U+00E9 and U+0065 U+0301 both hash as U+00E9.
    return qHashMulti(seed, isAscii(text) ? text : text.normalized(QString::NormalizationForm_C));
}

} // namespace VLTexts
