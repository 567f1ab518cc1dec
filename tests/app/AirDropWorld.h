/*
 * Helpers that write preferences and files for a test and read back what a switch left behind.
 * Preferences go through UserDefaults; the Focus file, the faults and the restart count are plain
 * files. Nothing here undoes a change, so each one stays until it is overwritten or its home goes
 * away.
 */
#pragma once

// Puts the stand-in system of the test home into a given state: the AirDrop preference, the
// firewall, Internet Sharing, the Focus file and the stand-in tools' injected failures.
#include "platform/Home.h"
#include "platform/UserDefaults.h"
#include "platform/linux/tools/StandInFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AirDropWorld {

inline const QString sharingd = QStringLiteral("com.apple.sharingd");
inline const QString mode = QStringLiteral("DiscoverableMode");

inline void setVisibilityWord(const QString &word)
{
    UserDefaults(sharingd).set(mode, word);
}

inline QVariant visibilityWord()
{
    return UserDefaults(sharingd).object(mode);
}

inline void setBlockAll(bool on)
{
    // Stored as a 64-bit integer, 2 or 1; switching off does not write 0.
    UserDefaults(QStringLiteral("/Library/Preferences/com.apple.alf"))
        .set(QStringLiteral("globalstate"), qint64(on ? 2 : 1));
}

inline void setInternetSharing(bool on)
{
    UserDefaults(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat"))
        .set(QStringLiteral("NAT"), QVariantMap { { QStringLiteral("Enabled"), qint64(on ? 1 : 0) } });
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline void setFocusFile(const QByteArray &bytes)
{
    writeFile(Home::account() + QStringLiteral("/Library/DoNotDisturb/DB/Assertions.json"), bytes);
}

inline void setFaults(const QJsonObject &faults)
{
    // Replaces the whole fault file: after refuseVisibilityWrite() and then
    // revertVisibilityOnRestart(), only the revert is in force.
    writeFile(StandInFaults::path(), QJsonDocument(faults).toJson());
}

inline void refuseVisibilityWrite()
{
    setFaults({ { QStringLiteral("refuseWrite"),
        QJsonArray { QJsonObject { { QStringLiteral("domain"), sharingd }, { QStringLiteral("key"), mode } } } } });
}

inline void revertVisibilityOnRestart(const QString &word)
{
    setFaults({ { QStringLiteral("revertOnRestart"),
        QJsonArray { QJsonObject { { QStringLiteral("domain"), sharingd }, { QStringLiteral("key"), mode },
            { QStringLiteral("value"), word } } } } });
}

inline int sharingdRestarts()
{
    // Gives 0 when the file cannot be opened or holds no number, so a test can ask before any
    // restart has happened.
    QFile file(Home::environment() + QStringLiteral("/.standin/sharingd-restarts"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

} // namespace AirDropWorld
