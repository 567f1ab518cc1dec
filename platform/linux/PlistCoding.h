#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Property-list coding for the defaults store, over libplist. Files come from outside the
// process, so decoding refuses what libplist cannot take safely: containers nested deeper than
// `maxDepth` (libplist and the conversion recurse per level) and UTF-16 texts holding U+0000
// (libplist aborts when asked for such a text).
namespace PlistCoding {

inline constexpr int maxDepth = 512;

// The top-level dictionary of a binary or XML property list; nothing when the bytes are not one.
std::optional<QVariantMap> decode(const QByteArray &bytes);

// A binary property list of the dictionary; nothing when libplist cannot encode it.
std::optional<QByteArray> encode(const QVariantMap &values);

// The value as it reads back after a round trip through a property list; nothing for a
// non-finite real or a type a property list cannot hold.
std::optional<QVariant> normalized(const QVariant &value);

} // namespace PlistCoding
