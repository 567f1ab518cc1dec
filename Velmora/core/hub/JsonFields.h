#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reads of JSON values with the decoder's rules: a Boolean is never a number, a text is
// never a number, an integer field takes a number only when it is whole and fits, and a real
// field takes any finite number. Each gives nothing when the value has another type.
namespace VLJsonFields {

std::optional<QString> text(const QJsonValue &value);
std::optional<bool> boolean(const QJsonValue &value);
std::optional<qint64> integer(const QJsonValue &value, qint64 min, qint64 max);
std::optional<double> real(const QJsonValue &value);
// Any number with its fraction dropped toward zero (12.9 is 12, -12.9 is -12), clamped to the
// range of qint64; nothing for a value of another type.
std::optional<qint64> truncated(const QJsonValue &value);
// An array whose every element is a text; one element of another type fails the whole array.
std::optional<QStringList> texts(const QJsonValue &value);
// An object whose every value is a text.
std::optional<QMap<QString, QString>> textMap(const QJsonValue &value);

QJsonObject fromTextMap(const QMap<QString, QString> &map);

} // namespace VLJsonFields
