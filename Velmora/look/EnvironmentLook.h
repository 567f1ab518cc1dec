#pragma once

#include "Velmora/look/LookChoice.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The shared look file through which all suite apps of the user keep one look: where it is, and
// reading and writing it whole. Its folder also holds the saved own looks ("look-presets.json")
// and the user's background pictures ("backgrounds"). Every operation reads `path()` at the
// moment of the call. Nothing here reports an error: reads give absent, writers at most false.
namespace VLEnvironmentLook {

// The file's full path; absent means this process has no shared look file. Worked out once, at
// first use: VL_LOOK_FILE when the environment has it (even empty, used unchanged); otherwise,
// in a test process (Qt Test loaded), absent, so that no test can reach the user's real file;
// otherwise ".config/orlin/look.json" in the account's home folder.
std::optional<QString> path();
void setPath(const std::optional<QString> &path);

// Forget the path so that the next use works it out again from the environment (tests only).
void resetPathForTesting();

// The folder of the file: the path without its last component; absent with the path.
std::optional<QString> folder();

// The file's modification time in nanoseconds since 1970, kept whole so that two dates compare
// exactly; absent without a path or when the file's attributes cannot be read.
std::optional<qint64> modified();

// The file's raw bytes; absent without a path or when the file cannot be read.
std::optional<QByteArray> data();

// The decoded file, valid or not (callers check isValid); absent when there is nothing to decode.
std::optional<VLLookChoice> read();

// Writes the record unless the file already holds an equal one; then the file, and its date,
// stay untouched. Failures are silent. The write happens off the calling thread, since it waits
// for the disk: writes that follow each other quickly are gathered, so that only the newest record
// reaches the file. `done`, when given, is then called on the main thread with the file's date
// after the write (absent when it could not be read); it is not called if `context` has gone.
// Reads of this process (`modified`, `data`, `read`) wait for the writes already asked for, and
// pending writes are finished when the application quits.
void write(const VLLookChoice &choice, QObject *context = nullptr,
    std::function<void(std::optional<qint64>)> done = {});

// True while a write asked for by this process has not reached the file yet.
bool writing();

// Waits until every write asked for by this process has reached the file.
void waitForWrites();

// Stores bytes that another party produced, unchanged, when they decode as a valid record.
// Always rewrites the file. True when the bytes were written.
bool write(const QByteArray &bytes);

} // namespace VLEnvironmentLook

// Reading and writing the look files. A file that cannot be read gives nothing, and so does
// anything that is not a regular file of settings size. Writing is a whole-file atomic
// replacement: missing folders are made first with mode 0700, the file is 0600 from its first
// byte. True when written.
namespace VLLookFiles {
std::optional<QByteArray> read(const QString &path);
bool writeAtomically(const QString &path, const QByteArray &bytes);
} // namespace VLLookFiles
