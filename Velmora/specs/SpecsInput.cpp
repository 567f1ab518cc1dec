/*
 * Compares folder records without readmePath, touched and tzTouched, and derives the default
 * projects root from the account's home.
 */
#include "Velmora/specs/SpecsInput.h"

#include "platform/Home.h"

bool operator==(const VLSpecFiles &a, const VLSpecFiles &b)
{
    return a.tz == b.tz && a.card == b.card && a.readme == b.readme && a.otzyv == b.otzyv && a.decisions == b.decisions
        && a.commits == b.commits && a.firstCommit == b.firstCommit;
}

QString VLSpecsInput::defaultRoot()
{
    return Home::account() + QStringLiteral("/Projects");
}
