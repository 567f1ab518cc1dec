#include "platform/ListenerOwner.h"

#include <QFile>
#include <QList>

#include <atomic>

namespace {

std::atomic<ListenerOwner *> &testing()
{
    static std::atomic<ListenerOwner *> owner { nullptr };
    return owner;
}

// Addresses as the tables print them: the bytes of each 32-bit word in host order.
const QByteArray v4Loopback = "0100007F";
const QByteArray v4Any = "00000000";
const QByteArray v6Any = "00000000000000000000000000000000";
constexpr char listenState[] = "0A";

// Adds the owners of the listening rows of one table bound to `port` on one of `addresses`.
// False when the table is not in the expected form.
bool collect(const QByteArray &table, int port, const QList<QByteArray> &addresses, QList<uid_t> &uids)
{
    const QList<QByteArray> lines = table.split('\n');
    if (lines.isEmpty() || !lines.first().trimmed().startsWith("sl"))
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (columns.size() < 8)
            continue;
        const QList<QByteArray> local = columns.at(1).split(':');
        if (local.size() != 2 || columns.at(3) != listenState)
            continue;
        bool portOk = false;
        if (local.at(1).toInt(&portOk, 16) != port || !portOk)
            continue;
        if (!addresses.contains(local.at(0).toUpper()))
            continue;
        bool uidOk = false;
        const qulonglong uid = columns.at(7).toULongLong(&uidOk);
        if (!uidOk)
            return false;
        uids.append(uid_t(uid));
    }
    return true;
}

std::optional<QByteArray> readTable(const char *path)
{
    // The kernel's own view of this process's network; no other user can put anything there.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

class ProcListenerOwner final : public ListenerOwner
{
public:
    Listener onLoopback(int port) override
    {
        const std::optional<QByteArray> tcp = readTable("/proc/net/tcp");
        // A system without IPv6 has no tcp6 table, and so no listener there.
        const QByteArray tcp6 = readTable("/proc/net/tcp6").value_or(QByteArray("sl\n"));
        if (!tcp)
            return Listener { true, std::nullopt };
        return fromTables(*tcp, tcp6, port);
    }
};

} // namespace

ListenerOwner &ListenerOwner::shared()
{
    if (ListenerOwner *fake = testing().load())
        return *fake;
    static auto *owner = new ProcListenerOwner;
    return *owner;
}

void ListenerOwner::setForTesting(ListenerOwner *owner)
{
    testing().store(owner);
}

ListenerOwner::Listener ListenerOwner::fromTables(const QByteArray &tcp, const QByteArray &tcp6, int port)
{
    QList<uid_t> uids;
    if (!collect(tcp, port, { v4Loopback, v4Any }, uids) || !collect(tcp6, port, { v6Any }, uids))
        return Listener { true, std::nullopt };
    if (uids.isEmpty())
        return Listener {};
    for (const uid_t uid : uids) {
        if (uid != uids.first())
            return Listener { true, std::nullopt };
    }
    return Listener { true, uids.first() };
}
