#pragma once

#include <QDateTime>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

class QLocale;

// The earlier builds of each suite app that the suite's tool script keeps as backup folders, and
// rolling an app back to one of them through that script.
namespace VLAppBackups {

// One backup of one app.
struct Item {
    QString folder; // the backup folder's name, also its identity
    QString version; // from the folder's ВЕРСИЯ.txt, else from its name
    std::optional<QDateTime> date; // the stamp in the folder's name, read in local time
    QString appPath; // the backed-up bundle

    friend bool operator==(const Item &, const Item &) = default;
};

// VL_BACKUPS when set and not empty, else the home's "Projects/_app-backups".
QString root(const QProcessEnvironment &env);
// The tool script that makes and restores backups.
QString script();
// The bundle's name: ".../Foo.app" gives "Foo".
QString name(const QString &appPath);
// Reads and writes the stamps of folder names ("yyyy-MM-dd_HH-mm-ss", local time).
std::optional<QDateTime> stamp(const QString &text);

struct Parsed {
    std::optional<QDateTime> date;
    QString version;
};
// A backup folder's name split at its first "__": nothing when it is no backup's name.
std::optional<Parsed> parse(const QString &folder);

// The app's backups under the root, newest first (by name).
QList<Item> list(const QString &app, const QString &root);

// The item's menu title: its clean version, and " · " with the date when it has one.
QString title(const Item &item);

using Done = std::function<void(bool success, const QString &message)>;

// Runs the tool script for the app (and the item's folder when given) off the main thread, then
// calls `done` once on the main thread with the script's last line.
void rollback(const QString &app, const std::optional<Item> &item, const Done &done);

} // namespace VLAppBackups
