#pragma once

#include "Velmora/core/hub/MenuBarIconRecord.h"
#include "Velmora/core/hub/MenuBarSettings.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

struct Bundle;
class UserDefaults;

// The channel through which the suite's apps share their menu-bar icons: the files in the hub
// folder, the notices that announce changes to them, the per-icon preferences in the shared
// suite, and the rules for hiding and ordering icons. Nothing here throws: reads that fail give
// the defaults, writes that fail leave the previous file in place.
namespace VLMenuBar {

// HOME when set and not empty, else the account's home folder.
QString home();
// The hub folder, fixed from home on first use; the suite core's hub root is this same value.
QString root();
void setRoot(const QString &root);
void resetRootForTesting(); // the next read computes it from home again

QString iconsDir(const QString &root);
QString hiddenFile(const QString &root);
QString settingsFile(const QString &root);
QString velmoraSettingsFile(const QString &root);

// Notice names and fixed identifiers.
QString settingsNotice(); // "app.orlin.velmora.settings"
QString openNotice(); // "app.orlin.velmora.icon.open"
QString registeredNotice(); // "app.orlin.velmora.icon.registered"
QString hostBundle(); // "app.orlin.os"
QStringList hostBundles(); // "app.orlin.dralen", "app.orlin.os"
QString sharedSuite(); // "app.orlin.shared"
constexpr int peekSeconds = 60;

// The user-defaults suite shared by all suite apps, opened once.
UserDefaults *sharedDefaults();

// A bundle identifier that may safely name a file: letters, digits, "." and "-" only, not
// empty, no "..". Anything else is refused before a path is made from it.
bool isSafeBundleID(const QString &bundle);

// The parsed JSON of a file; absent when it is missing, unreadable or not JSON, and when it is
// not a regular file or larger than a settings file can be (SettingsFile).
std::optional<QJsonValue> readJSON(const QString &path);
// Reads a file and decodes it with T::fromJson.
template<typename T> std::optional<T> readJSON(const QString &path)
{
    const auto value = readJSON(path);
    if (!value)
        return std::nullopt;
    return T::fromJson(*value);
}

// Writes the hub's JSON form of the value: folders 0700, atomic owner-only file. Failures are
// dropped; a value that cannot be encoded writes nothing.
void writeJSON(const QJsonValue &value, const QString &path);
void writeJSON(const VLMenuBarSettings &settings, const QString &path);
void writeJSON(const VLMenuBarIconRecord &record, const QString &path);
void writeJSON(const QStringList &list, const QString &path);

VLMenuBarSettings settings(const QString &root);
void save(const VLMenuBarSettings &settings, const QString &root, bool notify);
// Changes "menubar.json" as other suite apps may at the same moment: under a lock beside the file,
// the settings are read again, changed by `change` and written back, so that no other app's
// change is lost. Posts nothing.
void edit(const QString &root, const std::function<void(VLMenuBarSettings &)> &change);
QStringList hidden(const QString &root);
void saveHidden(const QStringList &hidden, const QString &root); // posts nothing
// The suite's one-icon switch, read from the suite settings; true when it cannot be read.
bool oneIcon(const QString &root);
// The suite's main app is installed in the home's or the system's Applications folder.
bool hostInstalled();

// Every readable record in the icons folder, in ascending file-name order, running or not.
QList<VLMenuBarIconRecord> registered(const QString &root);
// Stamps the record with the current time and writes its file; with notify, announces it.
// A record whose bundle identifier is not safe as a file name is refused.
void registerIcon(const VLMenuBarIconRecord &record, const QString &root, bool notify);
void forget(const QString &bundle, const QString &root);
void requestOpen(const QString &bundle);

bool isHost(const QString &bundle);
std::optional<QString> runningHost();

std::optional<bool> sharedShow(const QString &bundle);
void setSharedShow(const QString &bundle, bool show);
std::optional<qint64> sharedPriority(const QString &bundle);
std::optional<QString> sharedGroup(const QString &bundle);

// Hiding: a host is never hidden; with one icon wanted and the main app installed, only the
// pinned icons (or the default list when nothing is pinned) show; otherwise the user's list hides.
bool isHidden(const QString &bundle, const VLMenuBarSettings &settings, bool oneIcon, bool hostInstalled,
    const QStringList &defaultPinned);
QStringList hiddenList(const QStringList &known, const VLMenuBarSettings &settings, bool oneIcon, bool hostInstalled,
    const QStringList &defaultPinned);
void setShown(
    const QString &bundle, bool shown, VLMenuBarSettings &settings, bool oneIcon, const QStringList &defaultPinned);

// Items whose identifier appears in order come first, by its first position there; the rest
// follow in their own order.
template<typename Item, typename Id> QList<Item> ordered(const QList<Item> &items, const QStringList &order, Id id)
{
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (!rank.contains(order.at(i)))
            rank.insert(order.at(i), i);
    }
    QList<std::pair<qsizetype, qsizetype>> keyed; // (rank or -1, input position)
    keyed.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.append({ rank.value(id(items.at(i)), -1), i });
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if ((a.first >= 0) != (b.first >= 0))
            return a.first >= 0;
        if (a.first >= 0)
            return a.first < b.first;
        return false;
    });
    QList<Item> result;
    result.reserve(items.size());
    for (const auto &entry : keyed)
        result.append(items.at(entry.second));
    return result;
}

// The entries at the offsets move, in their order, to the destination (a drag in a list).
// Offsets outside the list are ignored.
QStringList moved(const QStringList &order, const QList<int> &offsets, int destination);

// One of "green", "yellow", "red", "gray", "none".
QString normalDot(const QString &dot);
QString dotWord(const QString &dot, const QString &lang);

// The app's Russian and English display names.
std::pair<QString, QString> ownNames(const Bundle &bundle);

} // namespace VLMenuBar
