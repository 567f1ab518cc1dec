#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The privacy permissions the suite's apps need, what the system says about each, and one row
// of the permissions overview. The raw values are the keys of the hub's report files and of the
// texts table: they are a stored format and never change.

enum class VLAccessKind {
    fullDisk,
    localNetwork,
    notifications,
    accessibility,
    screen,
    microphone,
    camera,
    automation
};

enum class VLAccessState { granted, denied, notDetermined, unknown };

namespace VLAccess {

// The eight kinds in declaration order.
QList<VLAccessKind> allKinds();

QString rawValue(VLAccessKind kind);
QString rawValue(VLAccessState state);

// Exactly one of the raw values (case-sensitive), else nothing.
std::optional<VLAccessKind> kindFromRaw(const QString &raw);
std::optional<VLAccessState> stateFromRaw(const QString &raw);

// The symbol name drawn beside the kind.
QString symbol(VLAccessKind kind);

// The System Settings pane of the kind. Only notifications uses the bundle identifier: with one
// the pane opens at that app's own settings. A well-formed identifier goes in unchanged; any
// character that could change the address (such as "?", "&", "#" or a space) is percent-encoded.
QUrl settingsURL(VLAccessKind kind, const std::optional<QString> &bundle = std::nullopt);

// true for granted only.
inline bool ok(VLAccessState state)
{
    return state == VLAccessState::granted;
}

} // namespace VLAccess

// One kind of one app in the permissions overview.
struct VLAccessItem {
    VLAccessKind kind = VLAccessKind::fullDisk;
    QString bundle;
    QString app;
    VLAccessState state = VLAccessState::unknown;
    QString detail; // empty: no note

    // "kind|bundle": the row's identity in lists, whatever its state.
    QString id() const { return VLAccess::rawValue(kind) + QLatin1Char('|') + bundle; }

    bool operator==(const VLAccessItem &other) const = default;
};
