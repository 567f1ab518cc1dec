// Wi-Fi through NetworkManager on the system bus: a Wi-Fi device means an interface, and the
// manager's WirelessEnabled switch is its power. Blocking calls with short time-outs, so any
// thread may ask (the diagnostic scan asks from a background thread).
#include "platform/Wifi.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The limit holds for each call, not for a whole query: with two devices, powerOn can make four
// calls and so block for up to 2.8 seconds.
constexpr int timeoutMs = 700;
constexpr uint wifiDeviceType = 2; // NM_DEVICE_TYPE_WIFI

QDBusMessage call(const QDBusMessage &message)
{
    return QDBusConnection::systemBus().call(message, QDBus::Block, timeoutMs);
}

// An error reply, which includes a time-out, gives nullopt. Get wraps its result in a D-Bus
// variant, hence the double unwrapping.
std::optional<QVariant> property(const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    m << interface << name;
    const QDBusMessage reply = call(m);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// A failed device list counts as no Wi-Fi, and a device whose type cannot be read is passed over,
// so one bad device does not hide a later good one.
bool hasWifiDevice()
{
    const QDBusMessage reply
        = call(QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetDevices")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto devices = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    for (const QDBusObjectPath &device : devices) {
        const auto type = property(device.path(), deviceInterface, QStringLiteral("DeviceType"));
        if (type && type->toUInt() == wifiDeviceType)
            return true;
    }
    return false;
}

class NetworkManagerWifi final : public Wifi
{
public:
    std::optional<bool> powerOn() override
    {
        if (!hasWifiDevice())
            return std::nullopt;
        const auto enabled = property(managerPath, managerInterface, QStringLiteral("WirelessEnabled"));
        if (!enabled)
            return std::nullopt;
        return enabled->toBool();
    }

    // Three outcomes: nullopt when no Wi-Fi device is found, the error's message or else its name
    // when the call fails, and an empty string on success.
    std::optional<QString> setPower(bool on) override
    {
        if (!hasWifiDevice())
            return std::nullopt;
        QDBusMessage m
            = QDBusMessage::createMethodCall(service, managerPath, propertiesInterface, QStringLiteral("Set"));
        // Set expects its value as a D-Bus variant; a bare bool would give the call the wrong
        // signature.
        m << managerInterface << QStringLiteral("WirelessEnabled") << QVariant::fromValue(QDBusVariant(on));
        const QDBusMessage reply = call(m);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return QString();
    }
};

// Atomic because shared() may run on any thread while a test swaps the pointer.
std::atomic<Wifi *> &testing()
{
    static std::atomic<Wifi *> wifi { nullptr };
    return wifi;
}

} // namespace

Wifi &Wifi::shared()
{
    if (Wifi *fake = testing().load())
        return *fake;
    // Never deleted, so references handed out stay valid until the process ends.
    static auto *wifi = new NetworkManagerWifi;
    return *wifi;
}

// Null brings back the real implementation. Only the pointer is kept, so the caller must keep the
// object alive while it is in use.
void Wifi::setForTesting(Wifi *wifi)
{
    testing().store(wifi);
}
