#pragma once

#include <QString>

#include <optional>

// Where the file agent's client looks for the user's files, and whether this process can read
// the places the system protects.
namespace VLAgent {

// HOME when set and not empty, else the account's home folder, cleaned; fixed on first use.
QString home();
void setHome(const QString &path);

// The agent's folder: home followed by Library/Application Support/Velmora/agent, fixed on first use.
QString dir();
void setDir(const QString &path);
QString keyPath();
QString socketPath();

// The shared key from the key file, trimmed; nothing when the file is missing or blank.
std::optional<QString> key();
// The key, made when there is none: 32 random bytes as 64 lower-case hex digits in a 0600 file
// inside a 0700 folder. Throws VLSystemFileError or VLFilesError::io.
QString ensureKey();

// The system's privacy database; readable only with Full Disk Access.
QString systemTCC();
void setSystemTCC(const QString &path);

// true when this process can read a protected place: the system's or the user's privacy
// database, or one of the user's mail, messages, browser or cookie folders.
bool fullDiskAccess(const QString &home);

} // namespace VLAgent
