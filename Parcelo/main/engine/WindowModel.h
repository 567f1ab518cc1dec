#pragma once

#include "Parcelo/main/engine/Checks.h"
#include "Parcelo/main/engine/HistoryEntry.h"

#include <QList>
#include <QString>

#include <optional>

// What the window's lists show, decided from the shared state alone, so that the views only
// show or hide what these functions pick.
namespace WindowModel {

// The diagnostics section in one of its three states.
struct Diagnostics {
    enum class Status {
        progress, // no scan has published yet
        noProblems, // collapsed, and no check needs attention
        none,
    };
    Status status = Status::none;
    QList<Check> rows; // every check when expanded, else only the problems, in scan order
    std::optional<QString> toggle; // the show-all / hide title; none before the first scan
};

// warn and bad need attention; ok and unknown do not.
bool isProblem(Level level);
Diagnostics diagnostics(const QList<Check> &checks, bool showAll);

// Whether the diagnostics list shows every check: "airdrop.diagExpanded" in the standard
// defaults, false when absent.
QString showAllKey();
bool showAll();
void setShowAll(bool on);

// The history list shows the five newest entries.
constexpr qsizetype historyRows = 5;
QList<HistoryEntry> history(const QList<HistoryEntry> &all);

} // namespace WindowModel
