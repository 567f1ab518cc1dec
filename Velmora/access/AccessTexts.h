#pragma once

#include "Velmora/access/AccessKind.h"
#include "Velmora/core/AccessLanguage.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Every word of the permissions hub, its first-run wizard and its panel, in Russian, English and
// Indonesian. The language is VLAccess::language() (Velmora/core/AccessLanguage.h).
namespace VLAccess {

// Language code → (key → text).
using TextTable = QHash<QString, QHash<QString, QString>>;

// "ru", "en" and "id", each with the same 56 keys; built once, read-only afterwards.
const TextTable &table();

// The keys in the table's order.
const QStringList &textKeys();

// The text in the current language, else English, else Russian, else the key itself.
// "access.pending" holds "%d" and "first.intro" holds "%@" for the caller to fill in.
QString t(const QString &key);

// The name of a kind, the word for a state, the default reason for a kind.
QString title(VLAccessKind kind);
QString stateText(VLAccessState state);
QString why(VLAccessKind kind);

} // namespace VLAccess
