#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a settings-sized file whole: preferences, look files, hub records, the stand-ins' state.
// Such files come from outside the process, so only a regular file is read (checked on the
// opened descriptor, which is opened without blocking so that a FIFO cannot stall the caller),
// and only up to a size cap: anything else reads as unreadable.
namespace SettingsFile {

inline constexpr qint64 defaultCap = 4 * 1024 * 1024;

std::optional<QByteArray> read(const QString &path, qint64 cap = defaultCap);

// The first `limit` bytes of a regular file of any size (all of it when it is shorter), with the
// same checks as read; nothing when the file is no regular file or cannot be read.
std::optional<QByteArray> readPrefix(const QString &path, qint64 limit);

// The same checks for a file of ours that is read piece by piece rather than whole, so has no
// size cap: a descriptor open for reading (close-on-exec, not blocking) on a regular file, or
// -1. The caller closes it.
int openRegular(const QString &path);

} // namespace SettingsFile
