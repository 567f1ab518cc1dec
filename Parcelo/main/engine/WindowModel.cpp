/*
 * Picks the rows and titles for the window's lists from the checks and history passed in, and
 * keeps the expanded flag in the defaults.
 */
#include "Parcelo/main/engine/WindowModel.h"

#include "Parcelo/main/engine/WindowTexts.h"
#include "platform/UserDefaults.h"

bool WindowModel::isProblem(Level level)
{
    return level == Level::warn || level == Level::bad;
}

WindowModel::Diagnostics WindowModel::diagnostics(const QList<Check> &checks, bool showAll)
{
    Diagnostics d;
    // Tested before showAll, so an expanded list without checks still reports progress and has no
    // toggle.
    if (checks.isEmpty()) {
        d.status = Diagnostics::Status::progress;
        return d;
    }
    for (const Check &check : checks) {
        if (showAll || isProblem(check.level))
            d.rows << check;
    }
    // Two ok checks, collapsed, leave no rows: noProblems, with a toggle that still counts 2.
    if (!showAll && d.rows.isEmpty())
        d.status = Diagnostics::Status::noProblems;
    d.toggle = showAll ? WindowText::hideOtherChecks() : WindowText::showAllChecks(checks.size());
    return d;
}

QString WindowModel::showAllKey()
{
    return QStringLiteral("airdrop.diagExpanded");
}

bool WindowModel::showAll()
{
    return UserDefaults::standard().boolValue(showAllKey());
}

void WindowModel::setShowAll(bool on)
{
    UserDefaults::standard().set(showAllKey(), on);
}

QList<HistoryEntry> WindowModel::history(const QList<HistoryEntry> &all)
{
    // mid() stops at the end, so three entries come back as three.
    return all.mid(0, historyRows);
}
