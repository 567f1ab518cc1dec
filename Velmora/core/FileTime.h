#pragma once

#include <QString>

#include <optional>

namespace VLFileTime {

// The file's modification time in seconds since 1970 with its fraction (from the nanoseconds the
// file system keeps), computed the same way on every run so that an unchanged file compares equal
// to what was stored. Nothing when the path cannot be looked at.
std::optional<double> modified(const QString &path);

} // namespace VLFileTime
