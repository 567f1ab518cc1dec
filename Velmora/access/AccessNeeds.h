#pragma once

#include "Velmora/access/AccessKind.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Which of the suite's apps needs which permissions, and why. Compiled in: no file or setting
// lies behind it.
struct VLAccessNeed {
    QString bundle;
    QString app; // display name
    QList<VLAccessKind> kinds; // in the order they are listed and asked
    QHash<QString, QHash<QString, QString>> why; // kind raw value → (language → the app's own reason)

    // The app's own reason for the kind in `language`, else English, else Russian; the default
    // reason VLAccess::why when the app gives none.
    QString reason(VLAccessKind kind, const QString &language) const;

    bool operator==(const VLAccessNeed &other) const = default;
};

namespace VLAccess {

// The file agent's bundle identifier.
inline constexpr char agentBundle[] = "app.orlin.agent";

// The Mac catalogue: 36 rows in table order. needs() is the same list.
const QList<VLAccessNeed> &macNeeds();
const QList<VLAccessNeed> &needs();

// The suite's phone apps, kept apart from the Mac catalogue.
const QList<VLAccessNeed> &phoneNeeds();

// The usage descriptions the apps carry for the kinds whose system prompt shows the app's own
// reason: kind raw value → (language → text).
const QHash<QString, QHash<QString, QString>> &plistTexts();

// The first Mac row of exactly that bundle identifier.
std::optional<VLAccessNeed> need(const QString &bundle);

// That row's kinds; empty for an app outside the catalogue.
QList<VLAccessKind> kinds(const QString &bundle);

// The app's own reason in the current language when the bundle has a row, else the default one.
QString reason(VLAccessKind kind, const std::optional<QString> &bundle);

// Whether this process runs as an installed application with an identifier: only an app has
// notification settings and may report or ask for itself.
bool isApp();

} // namespace VLAccess
