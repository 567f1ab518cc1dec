#pragma once

#include <QString>

// Where the file agent's client looks for the user's files, and whether this process can read
// the places the system protects.
namespace VLAgent {

// HOME when set and not empty, else the account's home folder, cleaned; fixed on first use.
QString home();
void setHome(const QString &path);

// The system's privacy database; readable only with Full Disk Access.
QString systemTCC();
void setSystemTCC(const QString &path);

// true when this process can read a protected place: the system's or the user's privacy
// database, or one of the user's mail, messages, browser or cookie folders.
bool fullDiskAccess(const QString &home);

} // namespace VLAgent
