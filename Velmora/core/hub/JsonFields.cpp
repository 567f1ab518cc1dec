/*
 * Reads typed values out of JSON strictly: a value of another type gives nothing, where Qt's own
 * conversions would give a default such as 0 or an empty text. A missing key arrives as an
 * undefined value and is refused the same way, so callers can tell absent from empty. Numbers that
 * Qt holds as integers are read as integers, and the rest go through a double with range checks.
 */
#include "Velmora/core/hub/JsonFields.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>
#include <limits>

namespace VLJsonFields {

std::optional<QString> text(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// Both bounds are inclusive, and a number outside them is refused, not clamped.
std::optional<qint64> integer(const QJsonValue &value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    // The variant's type shows how the number is held. One held as an integer must not pass
    // through a double, which is exact only up to 2^53: 9007199254740993 would come back as
    // 9007199254740992.
    const int type = value.toVariant().typeId();
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        const qint64 whole = value.toInteger();
        if (whole < min || whole > max)
            return std::nullopt;
        return whole;
    }
    // A real such as 3.0 is the whole number 3; 3.5 is no integer. The range of qint64 is
    // checked on the real itself (2^63 is the first real past it), since converting one
    // outside that range is undefined; then the whole number is compared exactly.
    const double number = value.toDouble();
    constexpr double past = 9223372036854775808.0;
    // The lower test lets -2^63 itself through because it fits in qint64, while 2^63 does not,
    // hence "<" on one side and ">=" on the other.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -past || number >= past)
        return std::nullopt;
    const qint64 whole = qint64(number);
    if (whole < min || whole > max)
        return std::nullopt;
    return whole;
}

// Whole numbers are accepted too: 3 gives 3.0.
std::optional<double> real(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// More lenient than integer: fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3, and
// numbers out of range, infinities included, become the nearest end of qint64. Only NaN and
// non-numbers give nothing.
std::optional<qint64> truncated(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const int type = value.toVariant().typeId();
    if (type == QMetaType::LongLong || type == QMetaType::Int)
        return value.toInteger();
    const double number = std::trunc(value.toDouble());
    if (std::isnan(number))
        return std::nullopt;
    // 2^63 is the first real past the range; converting one outside it is undefined.
    constexpr double past = 9223372036854775808.0;
    if (number >= past)
        return std::numeric_limits<qint64>::max();
    if (number < -past)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

// An empty array gives an empty list, which differs from nothing. One element that is not text
// rejects the whole list, so no shortened list is returned.
std::optional<QStringList> texts(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// As with texts, one value that is not text rejects the whole map.
std::optional<QMap<QString, QString>> textMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// The inverse of textMap: reading the result back gives an equal map.
QJsonObject fromTextMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace VLJsonFields
