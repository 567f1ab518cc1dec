#pragma once

#include "Velmora/access/agent/Descriptor.h"
#include "Velmora/access/agent/FileEntry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Says whether a real path, read back from an opened descriptor, may be used.
using VLPathFilter = std::function<bool(const QString &realPath)>;

// File operations carried out with this process's own rights. Paths are used as given: callers
// expand, clean and check them first. Failures are VLFilesError (texts the user reads) or
// VLSystemFileError (the system call's own error).
//
// An operation given a guard opens what it works on once, lets the guard see where that really
// is, and then works only through that descriptor and the ones opened below it: a folder swapped
// for a link after the guard's look changes nothing. What the guard refuses is a
// VLFilesError::denied; walk, which never fails, leaves it out instead.
namespace VLLocalFiles {

// What the guard's refusal carries.
QString refusal();

// One item, opened once and following a final link; its entry comes from that descriptor (the
// folder flag) and from the link itself (size and time).
class Item
{
public:
    const VLFileEntry &entry() const { return m_entry; }
    // Where the item really is.
    const QString &realPath() const { return m_real; }
    // A descriptor to read a regular file's contents from, opened without blocking; not open for
    // anything else (a folder, a FIFO, a device) or when it cannot be opened.
    VLDescriptor openForReading() const;
    // The folder opened for reading its names; not open when the item is no folder.
    VLDescriptor openFolder() const;

private:
    friend std::optional<Item> open(const QString &path, const VLPathFilter &guard);
    VLFileEntry m_entry;
    QString m_real;
    VLDescriptor m_fd; // O_PATH
    bool m_regular = false;
};

// Nothing when nothing is there (a link whose target is gone counts as nothing).
std::optional<Item> open(const QString &path, const VLPathFilter &guard = {});
std::optional<VLFileEntry> entry(const QString &path, const VLPathFilter &guard = {});
// One level, hidden names included, sorted by Unicode scalar values after composition.
QList<VLFileEntry> list(const QString &path, const VLPathFilter &guard = {});
// Depth-first, parents before their children; hidden names, bundles' insides, skipped folders'
// insides and anything the guard refuses are left out. Folders reached through links are entered
// too, except one already on the path being walked (a loop), which is listed only. The walk
// stops at VLFiles::maxWalkEntries entries and gives what it gathered. Never fails.
QList<VLFileEntry> walk(const QString &path, int depth, const QSet<QString> &skip, const VLPathFilter &guard = {});
// The newest modification time of the item and what the walk finds under it.
std::optional<double> newest(const QString &path, int depth, const VLPathFilter &guard = {});

// Replaces the file atomically; missing parent folders are made. New files get the default rights.
// Temporaries of the same file that a killed writer left behind are removed once a minute old.
void write(const QByteArray &data, const QString &to, const VLPathFilter &guard = {});
// Never overwrites: anything at `to` is refused. Links are copied as links.
void copy(const QString &from, const QString &to, const VLPathFilter &guard = {});
// Refuses an existing destination with the system's error.
void move(const QString &from, const QString &to, const VLPathFilter &guard = {});
// Into the user's trash folder (the freedesktop.org layout under the data folder), with its
// information file.
void trash(const QString &path, const VLPathFilter &guard = {});
// Removes the item called `name` in the open `folder` and, for a folder, everything in it, each
// level opened from the one above without following links, so a link swapped in anywhere is
// removed itself and never leads elsewhere. Throws VLSystemFileError on the first failure.
void removeAt(int folder, const QByteArray &name);
// Makes the folder and any missing folders above it; an existing folder is success.
void makeFolder(const QString &path, const VLPathFilter &guard = {});

// The SHA-1 of the text's UTF-8 bytes in 40 lower-case hexadecimal digits.
QString sha1(const QString &text);

} // namespace VLLocalFiles
