#pragma once

#include "Velmora/specs/Spec.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The last list of spec cards, kept on disk so that a suite app shows cards at once on start
// and other apps can read them without building them.
struct VLSpecsExport {
    qint64 version = 1;
    // When the cards were last refreshed from their sources.
    std::optional<QDateTime> updated;
    // Whether the lab server answered at that refresh.
    bool online = false;
    QList<VLSpec> specs;

    // Nothing when the value is not an object; otherwise each key read leniently.
    static std::optional<VLSpecsExport> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpecsExport &, const VLSpecsExport &) = default;
};

// The cache file: one compact line of JSON, keys sorted at every depth, "/" written "\/", dates
// as ISO 8601 in UTC with whole seconds. It holds the owner's requests and decisions, so its
// folders are created owner-only and the file is written through an owner-only temporary.
namespace VLSpecsFile {

// The largest file read, at start on the main thread, so that the read stays bounded: the cache
// of a real catalogue stays below it (20,000 cards come to 69 MB). No larger file is written.
inline constexpr qint64 readCap = 72LL * 1024 * 1024;

// Where the live feed loads and saves: the account's home folder (not HOME) followed by
// "/Library/Caches/Velmora/specs.json", until a caller sets another path.
QString path();
void setPath(const QString &path);

// The file's bytes of an export.
QByteArray encoder(const VLSpecsExport &contents);
// The export those bytes hold; nothing when they are no JSON object.
std::optional<VLSpecsExport> decoder(const QByteArray &bytes);

// Nothing when the file is missing, no regular file, unreadable or not an export.
std::optional<VLSpecsExport> load(const QString &path);
// Creates the missing folders and replaces the file whole; a failure leaves the old file and is
// not reported: the next save tries again. An export whose bytes pass readCap counts as one that
// cannot be encoded: nothing is written, since no reader would read it.
void save(const VLSpecsExport &contents, const QString &path);

} // namespace VLSpecsFile
