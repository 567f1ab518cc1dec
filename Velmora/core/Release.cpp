/*
 * Converts the release manifest to and from JSON and decides which of two versions is newer.
 * Reading goes from the outer object down to each file entry through small helpers that give
 * nothing on a wrong type, and one such result ends the whole read. For ordering, newer() compares
 * the number lists from parts(), which strips build suffixes and passes each dotted piece to
 * decimal(). The two halves share no state.
 */
#include "Velmora/core/Release.h"

#include "Velmora/core/IcuRegex.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace {

// A JSON number that is a whole number within 64 bits; nothing for anything else.
std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() returns its default when the number is not whole or does not fit, so two
    // different defaults expose that: 2.5 gives 0 and 1 and is refused, while a real 0 gives 0
    // both times.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

// An absent key yields an undefined value, which is no string either, so missing and mistyped keys
// end alike. An empty string is accepted.
std::optional<QString> text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> number(const QJsonObject &object, const char *key)
{
    return integer(object.value(QLatin1String(key)));
}

// Swift's Int(text): an optional sign, then ASCII decimal digits only, within 64 bits.
std::optional<qint64> decimal(const QString &piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece.at(i) == QLatin1Char('+') || piece.at(i) == QLatin1Char('-'))) {
        negative = piece.at(i) == QLatin1Char('-');
        ++i;
    }
    // Refuses both an empty piece and a lone sign.
    if (i == piece.size())
        return std::nullopt;
    // Accumulated negatively, so that the lowest 64-bit value fits too.
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        // Compared by code unit, so decimal digits of other scripts are refused.
        const char16_t c = piece.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. Division rounds toward
        // zero, which makes the bound exact: at -922337203685477580 a further 8 reaches the lowest
        // value and passes, but a 9 is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is refused without
        // a minus sign.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// The lookbehind leaves the digit itself in place when the match is removed. The pattern is not
// tied to the end of the text, so "1.4 (87).2" becomes "1.4.2".
const IcuRegex &buildSuffix()
{
    // After a digit: a blank with a parenthesised run of letters, digits and dots, or a plus sign
    // with such a run.
    static const IcuRegex regex(QStringLiteral(R"((?<=[0-9])( \([0-9A-Za-z.]+\)|\+[0-9A-Za-z.]+))"));
    return regex;
}

} // namespace

// The keys must stay the same as those fromJson() looks up, or a written entry can no longer be
// read back.
QJsonObject VLRelease::File::toJson() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("app"), app },
        { QStringLiteral("version"), version },
        { QStringLiteral("build"), build },
        { QStringLiteral("zip"), zip },
        { QStringLiteral("sha256"), sha256 },
        { QStringLiteral("size"), size },
        { QStringLiteral("open"), open },
    };
}

std::optional<VLRelease::File> VLRelease::File::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = text(object, "id");
    const auto app = text(object, "app");
    const auto version = text(object, "version");
    const auto build = number(object, "build");
    const auto zip = text(object, "zip");
    const auto sha256 = text(object, "sha256");
    const auto size = number(object, "size");
    const QJsonValue open = object.value(QLatin1String("open"));
    // Tests presence and type only; the values are taken as they are, and unknown keys are
    // ignored.
    if (!id || !app || !version || !build || !zip || !sha256 || !size || !open.isBool())
        return std::nullopt;
    return File { *id, *app, *version, *build, *zip, *sha256, *size, open.toBool() };
}

QJsonObject VLRelease::toJson() const
{
    QJsonArray list;
    for (const File &file : files)
        list.append(file.toJson());
    return {
        { QStringLiteral("format"), format },
        { QStringLiteral("version"), version },
        { QStringLiteral("built"), built },
        { QStringLiteral("files"), list },
    };
}

std::optional<VLRelease> VLRelease::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto format = number(object, "format");
    const auto version = text(object, "version");
    const auto built = text(object, "built");
    const QJsonValue files = object.value(QLatin1String("files"));
    // An empty array passes and gives a release without files, whereas a missing "files" key
    // fails.
    if (!format || !version || !built || !files.isArray())
        return std::nullopt;
    VLRelease release { *format, *version, *built, {} };
    for (const QJsonValue &entry : files.toArray()) {
        const std::optional<File> file = File::fromJson(entry);
        if (!file)
            return std::nullopt;
        release.files.append(*file);
    }
    return release;
}

namespace VLVersionOrder {

QList<qint64> parts(const QString &version)
{
    const QString bare = buildSuffix().replaceAll(version, QString());
    QList<qint64> numbers;
    // An unreadable piece keeps its position as 0, so "1.x.3" gives 1, 0, 3, but an empty one
    // shifts the rest: "1..3" gives 1, 3.
    for (const QString &piece : bare.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        numbers.append(decimal(piece).value_or(0));
    return numbers;
}

// A strict order: equal versions with equal builds are not newer either way round. "1.10" beats
// "1.9" because 10 > 9 as numbers, and "2" against "2.0" is left to the build.
bool newer(const Version &a, const Version &than)
{
    const QList<qint64> left = parts(a.version);
    const QList<qint64> right = parts(than.version);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < left.size() ? left.at(i) : 0;
        const qint64 y = i < right.size() ? right.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return a.build > than.build;
}

} // namespace VLVersionOrder
