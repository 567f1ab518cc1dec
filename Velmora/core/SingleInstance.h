#pragma once

#include "platform/RunningApps.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One running copy of an app per user. The guard runs first thing once launching has finished:
// a second copy brings the first forward and ends; the copy that may run holds an exclusive lock
// file for the rest of its life and starts the permissions hub's first-run wizard. A few
// switches and environment variables let a second copy run (screenshots, demos, headless runs,
// sandboxes).
namespace VLSingleInstance {

// Command-line switches that allow a second copy, alone or followed by "=" or "-".
const QStringList &copyPrefixes();
// Environment variables that allow a second copy unless empty, "0" or "false".
const QStringList &copyEnv();

// Ends the process with a status; the default one does so without running static destructors
// under the still living application object.
using ExitFunction = std::function<void(int)>;
void exitProcess(int status);

// True when this copy may run. When it may not, `exit` is called with 0; a test's exit function
// that returns makes enforce return false. The other copy is looked up by the main bundle's
// identifier; `name` names the lock's folder in Application Support (no lock when absent).
bool enforce(const std::optional<QString> &name, bool activateOther, const ExitFunction &exit = exitProcess);

// A running process's arguments exactly as it was started (program path first); empty when they
// cannot be read (no such process, or another user's).
QStringList commandLine(qint64 pid);
inline constexpr qint64 maxCommandLine = 16 * 1024 * 1024;

// Whether the command line (program path first, never examined) or the environment allows a
// second copy.
bool allowsCopies(const QStringList &args, const QProcessEnvironment &env);

// The first running app with this bundle identifier whose process number is not `pid`.
std::optional<RunningApp> other(const std::optional<QString> &bundleID, qint64 pid);

// "app.lock" in `dir`, or in the folder `name` of the user's Application Support folder.
QString lockURL(const QString &name, const std::optional<QString> &dir = std::nullopt);

// Takes the lock file and writes this process's number into it. False only when another
// holder has it; a lock file that cannot be opened lets the app run without the lock.
bool tryLock(const QString &name, const std::optional<QString> &dir = std::nullopt);
void unlock();

} // namespace VLSingleInstance
