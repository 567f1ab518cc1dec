#pragma once

#include "Velmora/look/LookChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A look the user saved under a name; the name is also its identity.
struct VLMyLook {
    QString name;
    VLLookChoice choice;

    QString id() const { return name; }

    // Names equal, choices equal by the look record's rule (numbers within 0.001).
    friend bool operator==(const VLMyLook &a, const VLMyLook &b) { return a.name == b.name && a.choice == b.choice; }

    static std::optional<VLMyLook> fromJson(const QJsonObject &object);
    std::optional<QJsonObject> toJson() const;
};

// The saved own looks, shared by every suite app of the user: "look-presets.json" beside the
// shared look file, or, only in a process without a look file path, the standard defaults key
// "look.mine". The two are never combined.
namespace VLLookMine {

// The stored bytes. Setting absent changes nothing; failures leave the old list.
std::optional<QByteArray> data();
void setData(const std::optional<QByteArray> &bytes);

// The stored list in stored order, unchecked; empty when nothing is stored or any entry does not
// decode.
QList<VLMyLook> list();

// Replaces the whole stored list.
void save(const QList<VLMyLook> &looks);

// Imports a list from JSON, all or nothing: every choice must be valid and every name at most 60
// characters. The list is stored in a fresh encoding. True when stored.
bool accept(const QByteArray &bytes);

// The decoded list, or absent when the bytes are not a JSON array of saved looks.
std::optional<QList<VLMyLook>> decode(const QByteArray &bytes);
std::optional<QByteArray> encode(const QList<VLMyLook> &looks);

// Length of a name as the user sees it (characters, not UTF-16 units).
qsizetype nameLength(const QString &name);

} // namespace VLLookMine
