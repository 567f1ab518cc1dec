#pragma once

#include <QString>

#include <optional>

struct stat;

namespace VLFileTime {

// The modification time in seconds since 1970 with its fraction (from the nanoseconds the file
// system keeps) of what stat, lstat or fstat gave, computed the same way everywhere so that an
// unchanged file compares equal to what was stored.
double modified(const struct stat &info);

// The same for the file at the path, following a final link. Nothing when the path cannot be
// looked at.
std::optional<double> modified(const QString &path);

} // namespace VLFileTime
