#pragma once

#include "Velmora/specs/SpecsInput.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>

#include <optional>

// Reads what the lab server sends and what its chief folder holds into the card builder's
// inputs. Forgiving: a missing or malformed value becomes an empty or absent one, and nothing
// is reported. Texts are cut in user-perceived characters.
namespace VLSpecsParse {

struct Chief {
    QList<VLSpecProgram> programs;
    // The reply's memory block written back as compact JSON, when it is an object or an array.
    std::optional<QByteArray> memory;
};

// The tasks of a queue status reply; nothing (unlike an empty list) when the bytes are not a
// non-empty object whose "items" is an array of objects only.
std::optional<QList<VLSpecTask>> tasks(const QByteArray &reply);

// The programs of a chief reply, and its memory block; nothing under the same conditions as
// tasks, with "programs" for "items".
std::optional<Chief> chief(const QByteArray &reply);

// Replaces the decisions, their keys and the stopped projects of `into` with those of a memory
// file. Bytes that are no JSON object change nothing.
void memory(const QByteArray &bytes, VLSpecsInput &into);

// The owner's messages of the chief's log, in file order; empty unless it is an array of objects.
QList<VLSpecNote> ownerLog(const QByteArray &bytes);

// A JSON number as a double, with true and false as 1 and 0; nothing for any other value,
// including an undefined one.
std::optional<double> num(const QJsonValue &value);

} // namespace VLSpecsParse
