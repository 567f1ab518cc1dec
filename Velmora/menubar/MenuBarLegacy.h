#pragma once

#include "platform/RunningApps.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// An installed suite app whose program shows a status item.
struct VLIconApp {
    QString bundle;
    QString name; // Russian display name
    QString nameEn;
    QString path; // the app bundle (the folder ending in ".app")
    QString exe; // the program inside it

    friend bool operator==(const VLIconApp &, const VLIconApp &) = default;
};

// The second way to hide other apps' status items, which needs nothing of the hub: the
// visibility preference each app keeps for its own status items in its own preference domain,
// and a restart of the app so that it reads it again.
namespace VLLegacyIcons {

// The home's Applications folder, then the system's: the user's own copy wins.
QStringList dirs();
// Never reported: the suite's host app and its privileged agent.
const QSet<QString> &skip();
// Reported without looking into their programs.
const QSet<QString> &alwaysIcon();

// The suite apps in these folders whose programs use the status bar, in scan order. Reads
// every candidate program: call it off the main thread.
QList<VLIconApp> scan(const QStringList &dirs);

// Status-item names of an app: "Item-0", "Item-1", then the names its stored keys mention.
QStringList itemNames(const QStringList &existingKeys);

// False only when the app's first status item is stored as hidden.
bool isVisible(const QString &bundle);
// Stores the visibility for every status item of the app; false when nothing had to change.
// Writes the app's preference file before it returns, so that the app reads it when it starts
// again: call it off the main thread.
bool setVisible(const QString &bundle, bool visible);

std::optional<RunningApp> running(const QString &bundle);
// Whether the process shows an ordinary window on screen.
bool hasWindow(qint32 pid);

// The arguments after the executable in a command line given as one text.
QStringList launchArguments(const QString &command, const QString &exe);

// Quits the app and starts it again with the arguments it was started with. False when the app
// did not quit within 5 seconds (it is left running) or could not be started again; true when
// it was not running, or runs again. `sleep` waits that many milliseconds; it blocks the
// calling thread.
using Sleep = std::function<void(int ms)>;
bool restartBlocking(const VLIconApp &app, const Sleep &sleep);
// The same on a worker thread; `done` runs on the context's thread with the result.
void restart(const VLIconApp &app, QObject *context, std::function<void(bool)> done);

} // namespace VLLegacyIcons
