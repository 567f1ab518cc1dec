#pragma once

#include "Velmora/specs/Spec.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// How far a task's work has come, as the suite shows it: the percent text in whole percent or in
// hundredths (one setting shared by every suite app, with a notice to all of them when it
// changes), the exact percent of a card, and the estimate of the time left with its text.
namespace VLProgress {

// The defaults key of the whole-or-hundredths setting, in the shared suite and the app's own
// defaults.
QString key();
// The notice every suite app hears when the setting was written.
QString changed();
// The environment's shared defaults suite that holds the setting.
QString suiteName();

// The setting: the shared suite's Boolean, else the app's own, else true. Any thread.
bool hundredths();
// Stores the value in both stores and then tells every suite app, this one included, also when
// the value did not change. The files are written and the notice posted off the calling thread,
// in the order of the writes, so that a reader in another process finds the new value on disk.
void setHundredths(bool on);
// Waits until every write so far is on disk and its notice posted: for tests and tools.
void waitForWrites();

// The percent text of a value taken between 0 and 100 (not a number counts as 0), always cut
// down: «42.99%» for 42.999 in hundredths, «99%» for 99.9 in whole percent.
QString percent(double value, bool hundredths);

// The exact percent of a list of stages: finished (done or review) × 100 ÷ counted (all but
// postponed), when that rounds to `fallback`; otherwise, or with nothing counted, the fallback.
double exact(const QList<VLSpecStage> &stages, qint64 fallback);
// The exact percent of a card: 100 for a green card, else that of its stages with its own
// percent as the fallback.
double exact(const VLSpec &card);

// The minutes likely left: the typical finished stage's duration for each stage still to do,
// less what a running one has already spent (at least a minute each); nothing without
// durations, without work left, or past a year (figures of a damaged file or a clock far off).
std::optional<qint64> etaMinutes(const QList<VLSpecStage> &stages, const QDateTime &now);
// «≈ 45 min left · by 14:45», «≈ осталось 45 мин · к 14:45»; "—" without an estimate or for one
// past a year either way.
QString eta(std::optional<qint64> minutes, const QDateTime &now, bool russian);
QString eta(const QList<VLSpecStage> &stages, const QDateTime &now, bool russian);

} // namespace VLProgress
