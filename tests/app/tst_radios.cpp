/*
 * Checks what the Wi-Fi and Bluetooth readers answer when a service is missing, on, off, without a
 * fitting device, or refusing a write. initTestCase() starts a bus daemon and points the system
 * bus address at it; the tests after noService() register fake objects through m_bus, call a
 * reader by inBackground() and unregister again. All tests share that one bus, so what one leaves
 * registered is visible to the next. The fakes answer from the main thread, which must keep
 * handling events while a reader waits.
 */
#include "platform/Bluetooth.h"
#include "platform/Wifi.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFuture>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

// The Linux Wi-Fi and Bluetooth readers against a NetworkManager and a BlueZ played by this test
// on a private bus that stands in for the system bus. The readers are called from a background
// thread, as the scan does, while the main thread serves the fakes.

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;
// The aliases keep the commas of the map types out of the macro's argument. Declaring the types is
// not enough for D-Bus; initTestCase() also registers them at run time.
Q_DECLARE_METATYPE(Interfaces)
Q_DECLARE_METATYPE(ManagedObjects)

class FakeManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(bool WirelessEnabled READ wirelessEnabled WRITE setWirelessEnabled)
public:
    bool wirelessEnabled() const { return enabled; }
    // A property write over the bus ends here, so a test can read enabled to see whether the
    // switch arrived.
    void setWirelessEnabled(bool on) { enabled = on; }
    bool enabled = true;
    // Each path listed here needs a FakeDevice registered under it, or the reader's question about
    // its type finds no object.
    QList<QDBusObjectPath> devices;
public slots:
    // Slots are exported under their C++ name, so this one has to be spelled as the D-Bus method
    // is.
    QList<QDBusObjectPath> GetDevices() { return devices; }
};

// The same interface as FakeManager, but WirelessEnabled has no WRITE function, so QtDBus answers
// a Set with an error. enabled starts as false, so a switch that got through would show.
class ReadOnlyManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(bool WirelessEnabled READ wirelessEnabled)
public:
    bool wirelessEnabled() const { return enabled; }
    bool enabled = false;
    QList<QDBusObjectPath> devices;
public slots:
    QList<QDBusObjectPath> GetDevices() { return devices; }
};

class FakeDevice : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device")
    Q_PROPERTY(uint DeviceType READ deviceType)
public:
    explicit FakeDevice(uint type)
        : m_type(type)
    { }
    uint deviceType() const { return m_type; }

private:
    uint m_type;
};

class FakeBlueZ : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
public:
    // Object path to interface name to properties, handed out unchanged as the reply.
    ManagedObjects objects;
public slots:
    ManagedObjects GetManagedObjects() { return objects; }
};

class TestRadios : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noService();
    void wifi_data();
    void wifi();
    void wifiPowerRefused();
    void bluetooth_data();
    void bluetooth();

private:
    // Runs f on a pool thread and handles main-thread events until it is done. Calling result() at
    // once would block the thread that serves the fakes, and the reader would wait for a reply
    // that cannot come. Each round takes at most about 10 ms before the future is looked at again.
    template<typename F> static auto inBackground(F f)
    {
        QFuture<decltype(f())> future = QtConcurrent::run(f);
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.result();
    }

    QProcess m_daemon;
    // Usable only once initTestCase() has assigned the result of connectToBus().
    QDBusConnection m_bus { QString() };
};

void TestRadios::initTestCase()
{
    // A skip in initTestCase() skips every test of the class.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    // --nofork keeps the daemon a direct child, so kill() later ends the right process;
    // --print-address=1 writes the address to standard output, where it is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    // The address line also serves as the sign that the daemon has started.
    QVERIFY(m_daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // Before the first use of the system bus by the readers.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    // The fakes get a named connection of their own, apart from the one the readers open to the
    // system bus. cleanupTestCase() closes it by the same name.
    m_bus = QDBusConnection::connectToBus(address, QStringLiteral("fakes"));
    QVERIFY(m_bus.isConnected());
}

void TestRadios::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("fakes"));
    m_daemon.kill();
    // Waits for the process to end, since a QProcess must not be destroyed while its program still
    // runs.
    m_daemon.waitForFinished();
}

// Runs before the tests that claim a service name, as test functions run in the order they are
// declared. The time limit catches a reader that sits out the D-Bus default time-out of 25
// seconds.
void TestRadios::noService()
{
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(inBackground([] { return Wifi::shared().powerOn(); }), std::nullopt);
    QCOMPARE(inBackground([] { return Wifi::shared().setPower(true); }), std::nullopt);
    // Called on the main thread directly, which works because no fake has to answer.
    QCOMPARE(Bluetooth::shared().powered(), std::nullopt);
    QVERIFY(clock.elapsed() < 3000);
}

void TestRadios::wifi_data()
{
    QTest::addColumn<QList<uint>>("deviceTypes");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<std::optional<bool>>("power");
    // Two devices show that the reader looks past the first one, which is not Wi-Fi, to the one of
    // type 2.
    QTest::newRow("Wi-Fi on") << QList<uint> { 1, 2 } << true << std::optional<bool>(true);
    QTest::newRow("Wi-Fi off") << QList<uint> { 2 } << false << std::optional<bool>(false);
    // The switch is on, but without a Wi-Fi device the expected answer is empty rather than true.
    QTest::newRow("Ethernet only") << QList<uint> { 1 } << true << std::optional<bool>();
    QTest::newRow("no devices") << QList<uint> {} << true << std::optional<bool>();
}

void TestRadios::wifi()
{
    QFETCH(QList<uint>, deviceTypes);
    QFETCH(bool, enabled);
    QFETCH(std::optional<bool>, power);
    FakeManager manager;
    manager.enabled = enabled;
    // The bus keeps the address of each registered object. Holding the devices by pointer keeps
    // those addresses fixed while the vector grows.
    std::vector<std::unique_ptr<FakeDevice>> devices;
    for (uint type : deviceTypes) {
        devices.push_back(std::make_unique<FakeDevice>(type));
        // The size is read after push_back(), so paths count from 1: two devices become Devices/1
        // and Devices/2.
        const QString path = QStringLiteral("/org/freedesktop/NetworkManager/Devices/%1").arg(devices.size());
        QVERIFY(m_bus.registerObject(path, devices.back().get(), QDBusConnection::ExportAllProperties));
        manager.devices << QDBusObjectPath(path);
    }
    QVERIFY(m_bus.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), &manager,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    // The name is claimed last, when the objects behind it are already in place.
    QVERIFY(m_bus.registerService(QStringLiteral("org.freedesktop.NetworkManager")));

    QCOMPARE(inBackground([] { return Wifi::shared().powerOn(); }), power);
    const std::optional<QString> switched = inBackground([] { return Wifi::shared().setPower(true); });
    // setPower() has three results: empty when there is no Wi-Fi device, an empty string on
    // success, and an error text on refusal. In the row "Wi-Fi off" the fake starts switched off,
    // so enabled being true afterwards proves that the write arrived.
    QCOMPARE(switched.has_value(), power.has_value());
    if (power) {
        QCOMPARE(*switched, QString());
        QVERIFY(manager.enabled);
    }

    m_bus.unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
    // UnregisterTree takes the device objects below this path along with the manager.
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"), QDBusConnection::UnregisterTree);
}

void TestRadios::wifiPowerRefused()
{
    // A manager whose switch cannot be written answers with an error: its text comes back.
    ReadOnlyManager manager;
    // Type 2 gets the reader past the device check, so that it really tries the write.
    FakeDevice device(2);
    QVERIFY(m_bus.registerObject(
        QStringLiteral("/org/freedesktop/NetworkManager/Devices/1"), &device, QDBusConnection::ExportAllProperties));
    manager.devices << QDBusObjectPath(QStringLiteral("/org/freedesktop/NetworkManager/Devices/1"));
    // WirelessEnabled has no setter here, so Set is refused.
    QVERIFY(m_bus.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), &manager,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(m_bus.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
    const std::optional<QString> switched = inBackground([] { return Wifi::shared().setPower(true); });
    QVERIFY(switched.has_value());
    QVERIFY2(!switched->isEmpty(), "a refused switch reports the system's description");
    QVERIFY(!manager.enabled);
    m_bus.unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"), QDBusConnection::UnregisterTree);
}

void TestRadios::bluetooth_data()
{
    QTest::addColumn<ManagedObjects>("objects");
    QTest::addColumn<std::optional<bool>>("powered");
    // The second, empty interface makes the adapter look like an object with several interfaces,
    // from which the reader must pick the right one.
    const auto adapter = [](bool on) {
        return Interfaces { { QStringLiteral("org.bluez.Adapter1"), { { QStringLiteral("Powered"), on } } },
            { QStringLiteral("org.freedesktop.DBus.Properties"), {} } };
    };
    const Interfaces device { { QStringLiteral("org.bluez.Device1"), { { QStringLiteral("Connected"), true } } } };
    QTest::newRow("powered") << ManagedObjects { { QDBusObjectPath(QStringLiteral("/org/bluez/hci0")), adapter(true) } }
                             << std::optional<bool>(true);
    QTest::newRow("off") << ManagedObjects { { QDBusObjectPath(QStringLiteral("/org/bluez/hci0")), adapter(false) } }
                         << std::optional<bool>(false);
    // The map is sorted by path, so "/org/bluez" comes first but is passed over, being a device
    // and no adapter. Then hci0, which is off, decides, although hci1 is on.
    QTest::newRow("first adapter counts") << ManagedObjects { { QDBusObjectPath(QStringLiteral("/org/bluez")), device },
        { QDBusObjectPath(QStringLiteral("/org/bluez/hci0")), adapter(false) },
        { QDBusObjectPath(QStringLiteral("/org/bluez/hci1")), adapter(true) } }
                                          << std::optional<bool>(false);
    QTest::newRow("no adapter") << ManagedObjects { { QDBusObjectPath(QStringLiteral("/org/bluez")), device } }
                                << std::optional<bool>();
}

void TestRadios::bluetooth()
{
    QFETCH(ManagedObjects, objects);
    QFETCH(std::optional<bool>, powered);
    FakeBlueZ bluez;
    bluez.objects = objects;
    // The fake sits at the root path, where BlueZ offers its object manager.
    QVERIFY(m_bus.registerObject(QStringLiteral("/"), &bluez, QDBusConnection::ExportAllSlots));
    QVERIFY(m_bus.registerService(QStringLiteral("org.bluez")));
    QCOMPARE(inBackground([] { return Bluetooth::shared().powered(); }), powered);
    m_bus.unregisterService(QStringLiteral("org.bluez"));
    m_bus.unregisterObject(QStringLiteral("/"));
}

QTEST_GUILESS_MAIN(TestRadios)
#include "tst_radios.moc"
