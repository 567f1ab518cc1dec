#pragma once

#include "Velmora/access/AccessKind.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/access/agent/Agent.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One flat list of every suite app's permissions: one row per kind per app of the catalogue, with
// the state to show and a note, made from the hub's reports, the file agent's live status and the
// calling app's own live checks. Nothing is kept between calls.
namespace VLAccess {

// A live check of one kind for the calling app.
using Check = std::function<VLAccessState(VLAccessKind)>;

// The running app's own bundle identifier; none for a process without one.
std::optional<QString> ownBundle();

// The file agent's row: granted when it runs with Full Disk Access, not determined when it runs
// without, unknown when it does not run; and the note that says what is missing.
VLAccessState agentState(const VLAgent::Status &agent);
QString agentNote(const VLAgent::Status &agent);

// The rows in catalogue order (61 with the built-in catalogue). Without `agent` the agent is
// pinged (up to 2 s); without `reports` the hub's reports are read; `selfBundle`'s kinds are
// checked live with `check` (VLAccess::check when empty). Blocks; any thread.
QList<VLAccessItem> overview(const std::optional<VLAgent::Status> &agent = std::nullopt,
    const std::optional<QHash<QString, VLAccessReport>> &reports = std::nullopt,
    const std::optional<QString> &selfBundle = ownBundle(), const Check &check = {});

// How many rows are still to be switched on: not granted, Local Network left out (the system
// never tells its state in advance).
int pending(const QList<VLAccessItem> &items);

} // namespace VLAccess
