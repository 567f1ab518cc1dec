#pragma once

// Failures the stand-in system tools can be told to show, so that the app's failure paths run
// for real. One JSON file under HOME:
//   {"refuseWrite":     [{"domain": "com.apple.sharingd", "key": "DiscoverableMode"}],
//    "revertOnRestart": [{"domain": "com.apple.sharingd", "key": "DiscoverableMode", "value": "Contacts Only"}]}
// `defaults write` refuses a listed domain/key as the real tool does when the preference cannot
// be written; `killall sharingd` (the daemon restart) puts each listed value back afterwards,
// or removes the key when the entry has no value.
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace StandInFaults {

inline QString path()
{
    return Home::environment() + QStringLiteral("/.standin/faults.json");
}

// No file, or one that is not a settings-sized regular file: no failures to show.
inline QJsonObject read()
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path());
    if (!bytes)
        return {};
    return QJsonDocument::fromJson(*bytes).object();
}

inline bool refusesWrite(const QString &domain, const QString &key)
{
    const QJsonArray entries = read().value(QLatin1String("refuseWrite")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject o = entry.toObject();
        if (o.value(QLatin1String("domain")).toString() == domain && o.value(QLatin1String("key")).toString() == key)
            return true;
    }
    return false;
}

struct Revert {
    QString domain;
    QString key;
    QJsonValue value; // undefined: remove the key
};

inline QList<Revert> reverts()
{
    QList<Revert> out;
    const QJsonArray entries = read().value(QLatin1String("revertOnRestart")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject o = entry.toObject();
        out << Revert { o.value(QLatin1String("domain")).toString(), o.value(QLatin1String("key")).toString(),
            o.value(QLatin1String("value")) };
    }
    return out;
}

} // namespace StandInFaults
