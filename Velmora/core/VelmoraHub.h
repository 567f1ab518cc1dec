#pragma once

#include "Velmora/core/ModuleStatus.h"
#include "Velmora/core/VelmoraSettings.h"

#include <QByteArray>
#include <QCborValue>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <stdexcept>

// The hub: one folder under the user's Application Support in which the suite's apps leave JSON
// files for each other. Every file is written the same way: pretty JSON with sorted keys and
// "/" unescaped, replaced atomically, in owner-only folders (0700) and files (0600).
namespace VLHub {

// A write that did not happen: the folder could not be made, the file not written, or the
// value not encoded.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// HOME when set and not empty, else the account's home folder; read at every call.
QString home();
// The hub folder and the projects folder, each fixed from home on first use.
QString root(); // the menu-bar hub's root: one value for the whole suite
void setRoot(const QString &root);
QString projects();
void setProjects(const QString &projects);
void resetForTesting(); // root and projects are computed from home again on next use

QString settingsFile();
QString statusFile();
QString sourcesFile();
QString recordsFile();
QString hiddenIconsFile();
QString noticeName(); // the menu-bar hub's settings notice

// Writes the bytes the hub's way. Throws Error when the folder cannot be made or the file not
// written; a failure to set the file's mode afterwards is no error.
void save(const QByteArray &data, const QString &path);
// Encodes the value as hub JSON and writes it with save; throws as save does, and when the
// value holds a number JSON cannot carry.
void saveJSON(const QJsonValue &value, const QString &path);
// The same for a value that must keep whole reals apart from integers.
void saveJSON(const QCborValue &value, const QString &path);

// The stored suite settings, or the defaults when the file is missing or damaged.
VLVelmoraSettings settings();
// Stores the settings, rewrites the hidden-icon list from them and then posts noticeName,
// whether or not the writes succeeded. Never throws.
void save(const VLVelmoraSettings &settings);

// The stored module status, or an empty list.
QList<VLModuleStatus> status();
void save(const QList<VLModuleStatus> &status); // never throws

} // namespace VLHub
