#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A short health check of the machine the suite runs on: the system's protections, the modes of
// the user's key files, which suite servers listen beyond this machine, secrets in the shared
// knowledge records, and the file agent. It changes nothing. A check that cannot tell (its tool
// did not start or was stopped at its limit) is never reported as good.
namespace VLVelmoraDoctor {

struct Line {
    bool ok = false; // the condition is as it should be
    QString text; // in Russian, for the user

    bool operator==(const Line &other) const = default;
};

// Seven lines, or eight when the agent key's mode can be read, in a fixed order. Runs four system
// tools with 10-second limits and pings the agent for 2 seconds: up to about 42 seconds, so never
// call it on the main thread. Keeps no state.
QList<Line> run();

// The ".env.local" files in the entries of the folder `config` that the group or others may
// access, in the folder's listing order. An unreadable folder gives none; an entry without the
// file is passed over.
QStringList openSecrets(const QString &config);

} // namespace VLVelmoraDoctor
