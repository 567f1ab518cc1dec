#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

// One of the user's other devices as a device list shows it: another Mac known to the node app,
// or a phone known to the installer app.
struct VLDevice {
    enum class Kind { mac, iphone, android };

    QString id; // the node id of a Mac, the installer's device id of a phone
    QString name;
    Kind kind = Kind::mac;
    bool online = false;
    QString detail; // facts joined by " · "; may be empty

    QString icon() const;
    QString typeName() const;

    static std::optional<Kind> kindFromRaw(const QString &raw); // only "mac", "iphone", "android"
    static QString raw(Kind kind);

    // All five fields; texts compare by canonical equivalence.
    friend bool operator==(const VLDevice &a, const VLDevice &b);
};

inline size_t qHash(VLDevice::Kind kind, size_t seed = 0) noexcept
{
    return qHash(int(kind), seed);
}

// Whether a project's build can be installed on one kind of device, and at what cost.
struct VLReady {
    QString text;
    bool heavy = false; // the install builds first
    bool missing = false; // nothing to install: devices of this kind are no targets

    friend bool operator==(const VLReady &, const VLReady &) = default;
};

// The visible state of one install on one device.
struct VLInstallJob {
    enum class State { running, done, failed };

    State state = State::running;
    QStringList lines; // oldest first
    QString result; // the closing line; empty while running

    friend bool operator==(const VLInstallJob &, const VLInstallJob &) = default;
};

inline size_t qHash(VLInstallJob::State state, size_t seed = 0) noexcept
{
    return qHash(int(state), seed);
}
