#pragma once

#include "Velmora/devices/Device.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

// One send or install attempt: where a build went, how, and how it ended.
struct VLSendRecord {
    QString id = newId(); // upper-case UUID text
    QDateTime date; // when the attempt ended
    QString project; // the project folder name
    QString name; // the app's display name
    QString method; // "device", "airdrop", "icloud", "link" or "wifi"
    QString target; // where it went, as the user sees it
    std::optional<QString> deviceId; // only for method "device"
    QString version;
    bool ok = false;
    QString result; // the outcome line as shown

    // The method's icon; "•" for a method word this version does not know.
    QString icon() const;

    static QString newId();

    friend bool operator==(const VLSendRecord &, const VLSendRecord &) = default;
};

// A device the user has had among their targets, kept while it is out of reach.
struct VLKnownDevice {
    QString id;
    QString name;
    QString kind; // "mac", "iphone" or "android"
    std::optional<QDateTime> last; // the last send to it

    friend bool operator==(const VLKnownDevice &, const VLKnownDevice &) = default;
};

class VLSendBookChanges;

// The whole book: the known devices and the history, oldest first.
struct VLSendBook {
    static constexpr int historyLimit = 200;
    // Texts longer than these are cut when they come into the book (UTF-16 units, "…" included),
    // so that a book of historyLimit records stays well inside what its reader takes: a record's
    // result, and its name, target and version and a known device's name. Ids, the project and
    // the method are kept whole.
    static constexpr qsizetype resultLimit = 300;
    static constexpr qsizetype textLimit = 200;

    QList<VLKnownDevice> devices;
    QList<VLSendRecord> history;

    // Appends the record, its long texts cut, keeps the newest historyLimit records and
    // remembers the device, if given, as sent to on the record's date. Writing is the caller's
    // next step.
    void note(const VLSendRecord &record, const std::optional<VLDevice> &device);
    // Adds the device, or renames the first known one with its id and moves its last send to
    // the date when one is given; a known device keeps its kind and never loses its date.
    void remember(const VLDevice &device, const std::optional<QDateTime> &sent);
    // The live list followed by the known devices it lacks, offline and marked "запомнено".
    QList<VLDevice> merged(const QList<VLDevice> &live) const;
    std::optional<QDateTime> lastSent(const QString &deviceId) const;

    // The book's file: the account's Application Support folder + "Velmora/передачи.json",
    // settable at run time.
    static QString file();
    static void setFile(const QString &path);

    // The book in the file. Anything short of a whole, well-formed book (no file, no regular
    // file, not JSON, a missing key, a wrong type, a date other than whole seconds in UTC) gives
    // the empty book; unreadable is then set when something is at the path.
    static VLSendBook load(const QString &path, bool *unreadable = nullptr);
    // Adds one process's changes to the book in the file. Every app of the suite that shows the
    // send views keeps a book of its own in memory and writes the same file, so the file is
    // changed under a lock on "<path>.lock" beside it: read again, the changes replayed onto what
    // it holds now, and replaced atomically by an owner-only file, making its folders. A file
    // that is there but unreadable is first renamed "<path>.broken-<UTC stamp>" (with "-2",
    // "-3", … when that name is taken) so that it is not lost unseen. False on any failure; the
    // file is then as it was.
    static bool save(const QString &path, const VLSendBookChanges &changes);
    // The file's bytes for this book: sorted keys, one per line, absent fields left out.
    std::optional<QByteArray> encoded() const;

    friend bool operator==(const VLSendBook &, const VLSendBook &) = default;
};

// What one process did to its book since the file last took it, in order: the records it noted,
// each with the device it went to, and the devices it remembered.
class VLSendBookChanges
{
public:
    void note(const VLSendRecord &record, const std::optional<VLDevice> &device);
    void remember(const VLDevice &device, const std::optional<QDateTime> &sent);

    // Does the same to the book; a record that the book already holds (by id) is not added again.
    void applyTo(VLSendBook &book) const;

    bool isEmpty() const { return m_steps.isEmpty(); }
    qsizetype size() const { return m_steps.size(); }
    // Forgets the oldest `count` changes: the file holds them now.
    void dropFirst(qsizetype count) { m_steps.remove(0, std::min(count, m_steps.size())); }

private:
    struct Step {
        std::optional<VLSendRecord> record;
        std::optional<VLDevice> device;
        std::optional<QDateTime> sent;
    };
    QList<Step> m_steps;
};
