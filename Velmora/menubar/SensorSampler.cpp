/*
 * Measures processor, memory, disk, network and battery from the kernel's text files and the file
 * system's statistics, and gathers the results in one sample. A source that cannot be read leaves
 * its values absent without spoiling the others. Processor and network readings keep the previous
 * counters, so a separate call to cpu() or net() shortens the span the next sample covers. Disk
 * figures come through a cache filled by a worker thread, with a mutex guarding what that thread
 * and the callers share.
 */
#include "Velmora/menubar/SensorSampler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <chrono>
#include <cmath>
#include <limits>
#include <sys/statvfs.h>
#include <tuple>

namespace {

// Kernel files report no size, so they are read to their end, up to a bound no real one reaches.
constexpr qint64 maxKernelFile = 4 * 1024 * 1024;

std::optional<QByteArray> readKernelFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxKernelFile);
    // The read returns bytes without reporting failure, so the error state is what tells a failed
    // read from an empty file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// A missing file and an empty one both give an empty string; battery() relies on this for
// attributes that a supply may lack.
QString readWord(const QString &path)
{
    return QString::fromUtf8(readKernelFile(path).value_or(QByteArray()).trimmed());
}

// The whole trimmed text has to be a number in range: "12" passes, "12 kB" does not.
std::optional<quint64> number(const QByteArray &text)
{
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

std::optional<quint64> readNumber(const QString &path)
{
    const auto bytes = readKernelFile(path);
    return bytes ? number(*bytes) : std::nullopt;
}

// Steady time, so setting the system clock does not change the cache's age. Only differences
// between two readings mean anything.
double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- VLDiskCache

VLDiskCache::VLDiskCache(QString volume)
    : m_volume(std::move(volume))
    , m_queue(std::make_unique<QThreadPool>())
{
    m_queue->setMaxThreadCount(1);
    m_queue->setObjectName(QStringLiteral("app.orlin.os.disk"));
}

VLDiskCache::~VLDiskCache()
{
    // The queued task uses this object's lock and fields, so it has to end before they are
    // destroyed.
    m_queue->waitForDone();
}

std::optional<std::pair<quint64, quint64>> VLDiskCache::capacity(const QString &volume)
{
    struct statvfs st {
    };
    if (::statvfs(QFile::encodeName(volume).constData(), &st) != 0 || st.f_blocks == 0)
        return std::nullopt;
    // Block counts are in fragment-size units; the plain block size stands in only when no
    // fragment size is reported.
    const quint64 block = st.f_frsize ? st.f_frsize : st.f_bsize;
    const quint64 total = quint64(st.f_blocks) * block;
    const quint64 available = quint64(st.f_bavail) * block;
    // Space reserved for the superuser counts as used, since only blocks open to ordinary users
    // count as available: of 1000 blocks with 300 free but 250 available, 750 are used. The
    // minimum keeps the unsigned subtraction from wrapping.
    return std::pair<quint64, quint64>(total - std::min(total, available), total);
}

void VLDiskCache::refreshIfStale(double maxAge)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Testing and setting the busy flag under one lock keeps two callers from both starting a
        // refresh. Without a stamp the figures count as stale at once.
        if (m_busy || (m_stamp && monotonicSeconds() - *m_stamp < maxAge))
            return;
        m_busy = true;
    }
    m_queue->start([this] {
        // The slow lookup runs outside the lock.
        const auto figures = capacity(m_volume);
        std::lock_guard<std::mutex> guard(m_lock);
        m_busy = false;
        m_stamp = monotonicSeconds();
        // A failed lookup keeps the old figures and still waits before the next try.
        if (figures && figures->second > 0)
            m_cached = figures;
    });
}

std::optional<std::pair<quint64, quint64>> VLDiskCache::cached() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cached;
}

void VLDiskCache::waitForIdle()
{
    m_queue->waitForDone();
}

// ---- VLSensorSampler

VLSensorSampler::VLSensorSampler(VLSensorSources sources)
    : m_sources(std::move(sources))
    , m_diskCache(m_sources.volume)
{ }

// Only the network rates need the caller's time, in seconds; the processor's ticks serve as their
// own clock.
VLSensorSample VLSensorSampler::sample(double now)
{
    VLSensorSample out;
    out.cpu = cpu();
    std::tie(out.memUsed, out.memTotal) = memory();
    std::tie(out.diskUsed, out.diskTotal) = disk();
    std::tie(out.netIn, out.netOut) = net(now);
    std::tie(out.battery, out.charging) = battery();
    return out;
}

std::optional<double> VLSensorSampler::cpu()
{
    // The first line of the kernel's statistics: "cpu  user nice system idle iowait irq softirq
    // steal …" in clock ticks since boot. Waiting for input and stolen time are not work of this
    // machine's processor: iowait counts as idle, steal as busy (another guest had the core).
    const auto bytes = readKernelFile(m_sources.proc + QStringLiteral("/stat"));
    // Leaving early keeps the previous ticks, so the next good reading covers the whole gap.
    if (!bytes)
        return std::nullopt;
    const QByteArray line = bytes->left(bytes->indexOf('\n'));
    const QList<QByteArray> fields = line.simplified().split(' ');
    // The name must match exactly, because the lines of single cores begin with "cpu0", "cpu1" and
    // so on.
    if (fields.size() < 5 || fields.first() != "cpu")
        return std::nullopt;
    // Columns that the line does not have stay zero; those after the eighth are ignored, as guest
    // time is already part of user time.
    quint64 values[8] = {};
    for (int i = 0; i < 8; ++i) {
        if (i + 1 >= fields.size())
            break;
        const auto value = number(fields.at(i + 1));
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const quint64 busy = values[0] + values[1] + values[2] + values[5] + values[6] + values[7];
    const quint64 total = busy + values[3] + values[4];

    std::optional<double> load;
    // Without an advance in the total there is no load, which also avoids dividing by zero. If
    // busy grows by 30 while the total grows by 100, the load is 30.
    if (m_lastCPU && total > m_lastCPU->total) {
        // Differences taken with wrap-around, as the counters are.
        const quint64 busyDelta = busy - m_lastCPU->busy;
        const quint64 totalDelta = total - m_lastCPU->total;
        // The cap matters when an idle counter steps back: busy up 50 and iowait down 10 would
        // otherwise give 50 / 40, or 125 percent.
        load = std::min(100.0, double(busyDelta) / double(totalDelta) * 100);
    }
    // Stored even when no load came out, so the next call compares with this reading.
    m_lastCPU = Ticks { busy, total };
    return load;
}

std::pair<std::optional<quint64>, std::optional<quint64>> VLSensorSampler::memory()
{
    const auto bytes = readKernelFile(m_sources.proc + QStringLiteral("/meminfo"));
    if (!bytes)
        return {};
    std::optional<quint64> total;
    std::optional<quint64> available;
    for (const QByteArray &line : bytes->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        if (key != "MemTotal" && key != "MemAvailable")
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        // Only values with the expected unit are taken; the three characters cut off below are the
        // space and "kB".
        if (!value.endsWith(" kB"))
            continue;
        const auto kb = number(value.chopped(3));
        // Rejects a figure that would overflow when turned into bytes.
        if (!kb || *kb > std::numeric_limits<quint64>::max() / 1024)
            continue;
        (key == "MemTotal" ? total : available) = *kb * 1024;
    }
    // The total is still reported when only the available figure is missing.
    if (!total || !available)
        return { std::nullopt, total };
    // Memory in use is what the kernel could not hand out at once; a report where more is
    // available than exists counts as nothing in use.
    return { *total - std::min(*total, *available), total };
}

std::pair<std::optional<quint64>, std::optional<quint64>> VLSensorSampler::disk()
{
    // Read before the refresh is requested, so this call may return older figures while new ones
    // are fetched for a later call.
    const auto cached = m_diskCache.cached();
    m_diskCache.refreshIfStale(60);
    if (cached && cached->second != 0)
        return *cached;
    // Until a refresh has delivered figures, the volume is looked up on the calling thread, and
    // the call takes as long as that does.
    const auto figures = VLDiskCache::capacity(m_sources.volume);
    if (!figures)
        return {};
    return *figures;
}

bool VLSensorSampler::countsInterface(const QString &sys, const QString &name)
{
    // The name becomes one folder in a path, so anything that would lead to another level is
    // refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString folder = sys + QStringLiteral("/class/net/") + name;
    return QFileInfo::exists(folder + QStringLiteral("/device"))
        || QFileInfo::exists(folder + QStringLiteral("/bridge"));
}

std::pair<std::optional<double>, std::optional<double>> VLSensorSampler::net(double now)
{
    // "name: rx-bytes rx-packets … (8 received fields) tx-bytes …", after two header lines.
    const auto bytes = readKernelFile(m_sources.proc + QStringLiteral("/net/dev"));
    if (!bytes)
        return {};
    quint64 inTotal = 0;
    quint64 outTotal = 0;
    for (const QByteArray &line : bytes->split('\n')) {
        // The header lines contain no colon and drop out here.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon).trimmed());
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        // Nine fields are needed because the sent bytes are at index 8, after the eight received
        // ones.
        if (fields.size() < 9 || !countsInterface(m_sources.sys, name))
            continue;
        const auto in = number(fields.at(0));
        const auto out = number(fields.at(8));
        if (!in || !out)
            continue;
        inTotal += *in;
        outTotal += *out;
    }

    std::pair<std::optional<double>, std::optional<double>> rates;
    // Time has to move forward. From 1000 to 5000 bytes in 2 seconds gives 2000 bytes per second.
    if (m_lastNet && m_lastNet->t < now) {
        if (inTotal < m_lastNet->inB || outTotal < m_lastNet->outB) {
            // A counter went back: an interface went away or wrapped.
            rates = { 0.0, 0.0 };
        } else {
            const double span = now - m_lastNet->t;
            rates = { double(inTotal - m_lastNet->inB) / span, double(outTotal - m_lastNet->outB) / span };
        }
    }
    // Becomes the new baseline even when the rates are absent or zero, so one step back does not
    // affect later calls.
    m_lastNet = NetTotals { inTotal, outTotal, now };
    return rates;
}

std::pair<std::optional<int>, std::optional<bool>> VLSensorSampler::battery()
{
    // The machine's own battery: a power supply of type "Battery" that is not a device's (a
    // mouse or a headset reports the scope "Device").
    QDir folder(m_sources.sys + QStringLiteral("/class/power_supply"));
    // Sorted by name, so with several batteries the choice is stable: the first one with a usable
    // level wins.
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString base = folder.filePath(name) + QLatin1Char('/');
        if (readWord(base + QStringLiteral("type")) != QLatin1String("Battery"))
            continue;
        if (readWord(base + QStringLiteral("scope")) == QLatin1String("Device"))
            continue;
        std::optional<double> level;
        // A missing, unreadable or implausibly large percentage falls through to the ratio below.
        if (const auto capacity = readNumber(base + QStringLiteral("capacity")); capacity && *capacity <= 1000) {
            level = double(*capacity);
        } else {
            for (const auto &[now, full] :
                { std::pair { "energy_now", "energy_full" }, std::pair { "charge_now", "charge_full" } }) {
                // Both numbers come from the same pair, as energy and charge have different units.
                // An energy of 30000000 out of 50000000 gives 60.
                const auto current = readNumber(base + QLatin1String(now));
                const auto maximum = readNumber(base + QLatin1String(full));
                if (current && maximum && *maximum > 0) {
                    level = double(*current) / double(*maximum) * 100;
                    break;
                }
            }
        }
        if (!level)
            continue;
        const QString status = readWord(base + QStringLiteral("status"));
        std::optional<bool> charging;
        // Without a status the answer stays absent; any other word, such as "Full" or
        // "Discharging", means false.
        if (!status.isEmpty())
            charging = status == QLatin1String("Charging");
        // The cap is applied before the conversion, so a huge ratio cannot exceed the range of
        // int; a level slightly above 100 is passed on as it is.
        return { int(std::round(std::min(*level, 1000.0))), charging };
    }
    return {};
}
