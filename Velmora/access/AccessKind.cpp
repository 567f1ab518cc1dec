/*
 * Maps permission kinds and states to their stored strings, symbol names and settings addresses,
 * and reads the strings back. Forward lookups index a constant table by the enum's numeric value,
 * while the reverse ones scan the same tables for an exact match, so both directions share one
 * spelling.
 */
#include "Velmora/access/AccessKind.h"

#include <array>

namespace {

struct KindRow {
    VLAccessKind kind;
    const char *raw;
    const char *symbol;
    const char *pane;
};

// Row order must equal the enum's declaration order, because row() indexes by value and does not
// compare the kind field.
constexpr std::array<KindRow, 8> kindRows { {
    { VLAccessKind::fullDisk, "fullDisk", "internaldrive.fill", "com.apple.preference.security?Privacy_AllFiles" },
    { VLAccessKind::localNetwork, "localNetwork", "wifi.router.fill",
        "com.apple.preference.security?Privacy_LocalNetwork" },
    { VLAccessKind::notifications, "notifications", "bell.badge.fill", "com.apple.Notifications-Settings.extension" },
    { VLAccessKind::accessibility, "accessibility", "keyboard.fill",
        "com.apple.preference.security?Privacy_Accessibility" },
    { VLAccessKind::screen, "screen", "rectangle.dashed.badge.record",
        "com.apple.preference.security?Privacy_ScreenCapture" },
    { VLAccessKind::microphone, "microphone", "mic.fill", "com.apple.preference.security?Privacy_Microphone" },
    { VLAccessKind::camera, "camera", "camera.fill", "com.apple.preference.security?Privacy_Camera" },
    { VLAccessKind::automation, "automation", "gearshape.2.fill", "com.apple.preference.security?Privacy_Automation" },
} };

// Indexed by the numeric state: "notDetermined" sits at 2, and stateFromRaw() casts that 2 back to
// the state.
constexpr std::array<const char *, 4> stateRaw { "granted", "denied", "notDetermined", "unknown" };

const KindRow &row(VLAccessKind kind)
{
    // No range check: a value cast from outside the enum would read past the table.
    return kindRows[static_cast<size_t>(kind)];
}

} // namespace

namespace VLAccess {

QList<VLAccessKind> allKinds()
{
    QList<VLAccessKind> kinds;
    for (const KindRow &r : kindRows)
        kinds << r.kind;
    return kinds;
}

QString rawValue(VLAccessKind kind)
{
    return QLatin1String(row(kind).raw);
}

QString rawValue(VLAccessState state)
{
    return QLatin1String(stateRaw[static_cast<size_t>(state)]);
}

std::optional<VLAccessKind> kindFromRaw(const QString &raw)
{
    for (const KindRow &r : kindRows) {
        if (raw == QLatin1String(r.raw))
            return r.kind;
    }
    return std::nullopt;
}

std::optional<VLAccessState> stateFromRaw(const QString &raw)
{
    for (size_t i = 0; i < stateRaw.size(); ++i) {
        if (raw == QLatin1String(stateRaw[i]))
            return static_cast<VLAccessState>(i);
    }
    return std::nullopt;
}

QString symbol(VLAccessKind kind)
{
    return QLatin1String(row(kind).symbol);
}

QUrl settingsURL(VLAccessKind kind, const std::optional<QString> &bundle)
{
    QString address = QStringLiteral("x-apple.systempreferences:") + QLatin1String(row(kind).pane);
    // The notifications pane has no "?" of its own, so "?id=" can start the query here. An
    // identifier "a b&c" is appended as "a%20b%26c".
    if (kind == VLAccessKind::notifications && bundle)
        address += QStringLiteral("?id=") + QString::fromLatin1(QUrl::toPercentEncoding(*bundle, "-."));
    return QUrl(address);
}

} // namespace VLAccess
