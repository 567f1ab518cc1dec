/*
 * Checks the sensor figures against a small fake machine whose kernel files a test writes itself.
 * The sampler reads those files when asked and keeps the previous counters, so load and network
 * rates need two readings: write, read, write again, read again. Time is passed in as a number,
 * which lets intervals be exact without waiting. A test builds its own machine, so none depends on
 * another. The disk cache is the exception, as it works in the background and must be waited for.
 */
#include "Velmora/menubar/SensorSampler.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// Qt Test keeps column values in a QVariant, so these types have to be declared before the battery
// table can use them.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// A small machine under the test's home: kernel statistics, network counters and power supplies.
class Machine
{
public:
    Machine()
        : home(std::make_unique<TestHome>())
    {
        QDir(home->path()).mkpath(QStringLiteral("proc/net"));
        QDir(home->path()).mkpath(QStringLiteral("sys/class/power_supply"));
        // The folder contents decide what counts as a real interface: eth0 and wlan0 have a device
        // entry and br0 has a bridge entry, while lo, tun0 and docker0 have neither.
        for (const char *name : { "eth0/device", "wlan0/device", "br0/bridge", "lo", "tun0", "docker0" })
            QDir(home->path()).mkpath(QStringLiteral("sys/class/net/") + QLatin1String(name));
    }

    VLSensorSources sources() const
    {
        return { home->file(QStringLiteral("proc")), home->file(QStringLiteral("sys")), home->path() };
    }

    // Replaces the whole file, so a second write acts as the next reading of the same counter.
    void write(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = home->file(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Writes the total line in the kernel's column order. The cpu0 and intr lines are extra
    // content that the reader has to pass over.
    void stat(quint64 user, quint64 nice, quint64 system, quint64 idle, quint64 iowait = 0) const
    {
        write(QStringLiteral("proc/stat"),
            QStringLiteral("cpu  %1 %2 %3 %4 %5 0 0 0 0 0\ncpu0 1 1 1 1 1 0 0 0 0 0\nintr 5\n")
                .arg(user)
                .arg(nice)
                .arg(system)
                .arg(idle)
                .arg(iowait)
                .toLatin1());
    }

    // Received and sent bytes per interface: eth0, wlan0, br0 count; lo, tun0 and docker0 do not.
    void netDev(quint64 eth, quint64 wlan, quint64 lo, quint64 tun, quint64 outScale = 2) const
    {
        QByteArray text = "Inter-|   Receive                                                |  Transmit\n"
                          " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
                          "drop fifo colls carrier compressed\n";
        // Received bytes are the first column and sent bytes the ninth, after eight receive
        // columns. Sent is received times outScale, so by default the two directions cannot be
        // mixed up unnoticed.
        const auto line = [&](const char *name, quint64 bytes) {
            text += QByteArray("  ") + name + ": " + QByteArray::number(bytes) + " 10 0 0 0 0 0 0 "
                + QByteArray::number(bytes * outScale) + " 5 0 0 0 0 0 0\n";
        };
        line("lo", lo);
        line("eth0", eth);
        line("wlan0", wlan);
        // The bridge counts too, but its total stays at 100, so it adds nothing to a difference
        // between two readings.
        line("br0", 100);
        line("tun0", tun);
        line("docker0", tun);
        write(QStringLiteral("proc/net/dev"), text);
    }

    std::unique_ptr<TestHome> home;
};

} // namespace

class TestSensorSampler : public QObject
{
    Q_OBJECT

private slots:
    void firstSampleHasNoCpuOrNetwork()
    {
        Machine machine;
        machine.stat(100, 0, 100, 800);
        machine.netDev(1000, 0, 0, 0);
        // Used memory is total minus available: 16,000,000 − 4,000,000 = 12,000,000 kB, then times
        // 1024 for bytes. The 1 kB of free memory would give a very different result if it were
        // used by mistake.
        machine.write("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:  1 kB\nMemAvailable:    4000000 kB\n");
        VLSensorSampler sampler(machine.sources());

        const VLSensorSample first = sampler.sample(1000);
        QCOMPARE(first.cpu, std::nullopt);
        QCOMPARE(first.netIn, std::nullopt);
        QCOMPARE(first.netOut, std::nullopt);
        QCOMPARE(first.memTotal, std::optional<quint64>(16000000ULL * 1024));
        QCOMPARE(first.memUsed, std::optional<quint64>(12000000ULL * 1024));
        QVERIFY(first.diskTotal.value_or(0) > 0);
        // The fallback is the largest possible number, so a missing figure fails the check instead
        // of passing as 0.
        QVERIFY(first.diskUsed.value_or(~0ULL) <= *first.diskTotal);

        // Same time again: still no rates.
        QCOMPARE(sampler.sample(1000).netIn, std::nullopt);
    }

    void cpuLoadOverAnInterval()
    {
        Machine machine;
        VLSensorSampler sampler(machine.sources());
        // The baseline: 1000 ticks in total, 800 of them idle. One reading has nothing to compare
        // with, so there is no figure yet.
        machine.stat(100, 0, 100, 800, 0);
        QCOMPARE(sampler.cpu(), std::nullopt);
        // 200 busy of 400 ticks; time waiting for input counts as idle.
        machine.stat(250, 50, 100, 900, 100);
        // The total went from 1000 to 1400. Idle and waiting together went from 800 to 1000, so
        // 200 of the 400 new ticks were busy, which is 50%.
        QCOMPARE(sampler.cpu(), std::optional<double>(50.0));
        // No time passed: no figure.
        QCOMPARE(sampler.cpu(), std::nullopt);
        // An unreadable file gives no figure but must not wipe the stored counters either.
        machine.write("proc/stat", "garbage\n");
        QCOMPARE(sampler.cpu(), std::nullopt);
        // Compared with the last good reading, 100 ticks were added, all of them system time,
        // hence 100%. Had the baseline been lost, there would be no figure here.
        machine.stat(250, 50, 200, 900, 100);
        QCOMPARE(sampler.cpu(), std::optional<double>(100.0));
    }

    void networkCountsOnlyRealInterfaces()
    {
        Machine machine;
        VLSensorSampler sampler(machine.sources());
        // The counted interfaces start at 1000 + 500 + 100 = 1600 bytes received.
        machine.netDev(1000, 500, 7777, 9999);
        QCOMPARE(sampler.net(100), (std::pair<std::optional<double>, std::optional<double>>()));
        // Loopback, the tunnel and the container link grow by a lot; only eth0 and wlan0 count.
        machine.netDev(3000, 2500, 90000, 90000);
        const auto rates = sampler.net(102);
        // Received bytes grew from 1600 to 5600 in 2 seconds, so 4000 / 2 = 2000 per second. Sent
        // bytes are double that.
        QCOMPARE(rates.first, std::optional<double>(2000.0));
        QCOMPARE(rates.second, std::optional<double>(4000.0));
        // A counter that goes down gives 0, not nothing.
        machine.netDev(10, 2500, 0, 0);
        const auto dropped = sampler.net(104);
        QCOMPARE(dropped.first, std::optional<double>(0.0));
        QCOMPARE(dropped.second, std::optional<double>(0.0));
        // Time going backwards gives nothing.
        QCOMPARE(sampler.net(50).first, std::nullopt);
    }

    void memoryClampedToTotal()
    {
        Machine machine;
        VLSensorSampler sampler(machine.sources());
        // More available than total would make an unsigned subtraction wrap round to a huge
        // number; the result is held at 0 instead.
        machine.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 5000 kB\n");
        QCOMPARE(sampler.memory().first, std::optional<quint64>(0));
        QCOMPARE(sampler.memory().second, std::optional<quint64>(1024000));
        // Without the available figure, used memory cannot be worked out and is left empty.
        machine.write("proc/meminfo", "MemTotal: 1000 kB\n");
        QCOMPARE(sampler.memory().first, std::nullopt);
        // A total that is not a number leaves both values empty, even though the available line is
        // readable.
        machine.write("proc/meminfo", "MemTotal: lots kB\nMemAvailable: 5 kB\n");
        QCOMPARE(sampler.memory(), (std::pair<std::optional<quint64>, std::optional<quint64>>()));
    }

    void battery_data()
    {
        QTest::addColumn<QStringList>("files"); // name=value under sys/class/power_supply
        QTest::addColumn<std::optional<int>>("level");
        QTest::addColumn<std::optional<bool>>("charging");
        // A mains adapter is a power supply too, but it gives neither a level nor a charging
        // state.
        QTest::newRow("none") << QStringList { "AC/type=Mains", "AC/online=1" } << std::optional<int>()
                              << std::optional<bool>();
        QTest::newRow("capacity") << QStringList { "AC/type=Mains", "BAT0/type=Battery", "BAT0/capacity=57",
            "BAT0/status=Discharging" }
                                  << std::optional<int>(57) << std::optional<bool>(false);
        QTest::newRow("charging") << QStringList { "BAT0/type=Battery", "BAT0/capacity=12", "BAT0/status=Charging" }
                                  << std::optional<int>(12) << std::optional<bool>(true);
        // Without a capacity file the level comes from the energy counters: 333 of 1000 is 33.3,
        // given as 33. A missing status leaves charging unknown rather than false.
        QTest::newRow("energy, no status")
            << QStringList { "BAT1/type=Battery", "BAT1/energy_now=333", "BAT1/energy_full=1000" }
            << std::optional<int>(33) << std::optional<bool>();
        // The scope Device marks a battery inside an accessory, so its 5 percent is ignored. The
        // other one gives 50 / 200 = 25 percent, and Full counts as not charging.
        QTest::newRow("mouse battery skipped") << QStringList { "hid-mouse/type=Battery", "hid-mouse/scope=Device",
            "hid-mouse/capacity=5", "hid-mouse/status=Discharging", "zbat/type=Battery", "zbat/charge_now=50",
            "zbat/charge_full=200", "zbat/status=Full" }
                                               << std::optional<int>(25) << std::optional<bool>(false);
        // A full value of 0 would mean dividing by zero, so no level is given.
        QTest::newRow("no maximum") << QStringList { "BAT0/type=Battery", "BAT0/energy_now=5", "BAT0/energy_full=0" }
                                    << std::optional<int>() << std::optional<bool>();
    }
    void battery()
    {
        QFETCH(QStringList, files);
        QFETCH(std::optional<int>, level);
        QFETCH(std::optional<bool>, charging);
        Machine machine;
        for (const QString &file : files) {
            const auto parts = file.split(QLatin1Char('='));
            // Splits name=value into a path and its content, and ends the content with a newline
            // as the kernel does.
            machine.write(QStringLiteral("sys/class/power_supply/") + parts.at(0), parts.at(1).toUtf8() + '\n');
        }
        VLSensorSampler sampler(machine.sources());
        const auto [gotLevel, gotCharging] = sampler.battery();
        QCOMPARE(gotLevel, level);
        QCOMPARE(gotCharging, charging);
    }

    void missingSourcesGiveNothing()
    {
        Machine machine;
        VLSensorSources sources = machine.sources();
        // The machine has folders but no statistics files yet, and now no volume either, so there
        // is nothing left to read.
        sources.volume = machine.home->file(QStringLiteral("no/such/volume"));
        VLSensorSampler sampler(sources);
        QCOMPARE(sampler.sample(1), VLSensorSample {});
        // The second sample matters because rates could appear only from then on; it has to stay
        // just as empty.
        QCOMPARE(sampler.sample(2), VLSensorSample {});
    }

    // The cache answers at once with what it has, which is nothing until a first refresh has
    // finished.
    void diskCacheRefreshesOffTheCallingThread()
    {
        Machine machine;
        VLDiskCache cache(machine.home->path());
        QCOMPARE(cache.cached(), std::nullopt);
        cache.refreshIfStale(60);
        // The refresh runs in the background, so reading the cache without this wait would be a
        // race.
        cache.waitForIdle();
        const auto first = cache.cached();
        QVERIFY(first && first->second > 0);
        // Fresh: no second refresh within the minute, even when the volume is gone.
        VLDiskCache gone(machine.home->file(QStringLiteral("missing")));
        gone.refreshIfStale(0);
        gone.waitForIdle();
        // A volume that cannot be read leaves the cache empty even after the refresh has ended.
        QCOMPARE(gone.cached(), std::nullopt);
    }
};

// Nothing here draws, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSensorSampler)
#include "tst_sensorsampler.moc"
