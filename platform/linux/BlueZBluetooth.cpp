// Bluetooth through BlueZ on the system bus: the first adapter (in object-path order) is the
// default controller and its Powered property the power state. No BlueZ, no adapter or a refused
// call answers nothing.
#include "platform/Bluetooth.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariant>

#include <atomic>

namespace {

constexpr int timeoutMs = 500;

using Interfaces = QMap<QString, QVariantMap>;

// Reads one object's map from interface name to properties. The argument is a cursor shared with
// the caller: each entry must be read whole, key before value, and the map closed, or the caller's
// next read starts at the wrong place.
Interfaces readInterfaces(const QDBusArgument &arg)
{
    Interfaces interfaces;
    arg.beginMap();
    while (!arg.atEnd()) {
        QString name;
        QVariantMap properties;
        arg.beginMapEntry();
        arg >> name >> properties;
        arg.endMapEntry();
        interfaces.insert(name, properties);
    }
    arg.endMap();
    return interfaces;
}

class BlueZBluetooth final : public Bluetooth
{
public:
    std::optional<bool> powered() override
    {
        const QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
            QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
        // Blocks the calling thread for up to half a second; a time-out comes back as an error
        // message and so gives nothing.
        const QDBusMessage reply = QDBusConnection::systemBus().call(m, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const auto arg = reply.arguments().constFirst().value<QDBusArgument>();
        // A reply of another shape must be turned away before beginMap(), which expects the cursor
        // to stand on a map.
        if (arg.currentType() != QDBusArgument::MapType)
            return std::nullopt;
        // QMap sorts by path, so the choice does not depend on the order of the reply: with hci0
        // off and hci1 on, the loop below stops at hci0 and answers false.
        QMap<QString, Interfaces> objects;
        arg.beginMap();
        while (!arg.atEnd()) {
            QDBusObjectPath path;
            arg.beginMapEntry();
            arg >> path;
            const Interfaces interfaces = readInterfaces(arg);
            arg.endMapEntry();
            objects.insert(path.path(), interfaces);
        }
        arg.endMap();
        for (const Interfaces &interfaces : std::as_const(objects)) {
            const auto adapter = interfaces.constFind(QStringLiteral("org.bluez.Adapter1"));
            if (adapter == interfaces.constEnd())
                continue;
            const QVariant powered = adapter->value(QStringLiteral("Powered"));
            // An adapter without the property ends the search; later adapters are not asked.
            if (!powered.isValid())
                return std::nullopt;
            return powered.toBool();
        }
        return std::nullopt;
    }
};

// Atomic, so a double can be swapped in while other threads call shared(). The pointer is not
// owned: the test keeps its double alive while it is set.
std::atomic<Bluetooth *> &testing()
{
    static std::atomic<Bluetooth *> bluetooth { nullptr };
    return bluetooth;
}

} // namespace

Bluetooth &Bluetooth::shared()
{
    if (Bluetooth *fake = testing().load())
        return *fake;
    // Never deleted, so the reference stays valid during process exit.
    static auto *bluetooth = new BlueZBluetooth;
    return *bluetooth;
}

void Bluetooth::setForTesting(Bluetooth *bluetooth)
{
    testing().store(bluetooth);
}
