#pragma once

#include <QByteArray>

#include <optional>

#include <sys/types.h>

// Who owns the listener on 127.0.0.1:port: the user of the process that listens there, as the
// kernel's socket tables say. A listener serves 127.0.0.1 when it is bound to 127.0.0.1 or to
// every IPv4 address (0.0.0.0), or to every IPv6 address (::). Unlike PeerCredentials, this needs
// no connection, so nothing is sent to whoever listens.
class ListenerOwner
{
public:
    struct Listener {
        bool found = false; // something listens there
        std::optional<uid_t> uid; // its owner; nothing when it cannot be told
    };

    virtual ~ListenerOwner() = default;

    // The process-wide service; tests replace it with a double.
    static ListenerOwner &shared();
    static void setForTesting(ListenerOwner *owner); // nullptr restores the real one

    // Any thread. When the tables cannot be read, something may listen whose owner cannot be
    // told: found, with no uid. Several listeners of different users give no uid either.
    virtual Listener onLoopback(int port) = 0;

    // The listener as the socket tables `tcp` and `tcp6` (in the kernel's text form) describe it.
    static Listener fromTables(const QByteArray &tcp, const QByteArray &tcp6, int port);
};
