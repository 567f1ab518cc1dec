#pragma once

#include "Velmora/devices/Device.h"

#include <QDateTime>
#include <QList>
#include <QString>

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

// The whole book: the known devices and the history, oldest first.
struct VLSendBook {
    static constexpr int historyLimit = 200;

    QList<VLKnownDevice> devices;
    QList<VLSendRecord> history;

    // Appends the record, keeps the newest historyLimit records and remembers the device, if
    // given, as sent to on the record's date. Writing is the caller's next step.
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
    // Writes the book atomically into an owner-only file, making its folders. When setAside is
    // set, the unreadable file at the path is first renamed "<path>.broken-<UTC stamp>" so that
    // it is not lost unseen, and setAside is cleared once that is done. False on any failure;
    // the book itself stays as it is.
    bool save(const QString &path, bool *setAside = nullptr) const;
    // The file's bytes for this book: sorted keys, one per line, absent fields left out.
    std::optional<QByteArray> encoded() const;

    friend bool operator==(const VLSendBook &, const VLSendBook &) = default;
};
