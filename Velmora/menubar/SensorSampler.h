#pragma once

#include "Velmora/menubar/StripModel.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QThreadPool;

// Where the sampler reads the machine: the kernel's process and device folders and the volume
// whose capacity counts as the start-up disk. Tests point them at fixtures.
struct VLSensorSources {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString volume = QStringLiteral("/");
};

// The last capacity figures of the start-up volume, refreshed in the background at most once per
// `maxAge`: the capacity lookup may be slow, so the main thread only ever reads the cached pair.
class VLDiskCache final
{
public:
    explicit VLDiskCache(QString volume = QStringLiteral("/"));
    ~VLDiskCache(); // waits for a running refresh

    // Starts a background refresh when none runs and the last one finished `maxAge` seconds ago
    // or more; returns at once.
    void refreshIfStale(double maxAge);
    std::optional<std::pair<quint64, quint64>> cached() const; // (used, total)
    // Tests: waits until no refresh runs.
    void waitForIdle();

    // (used, total) of a volume from one file-system statistics call; absent when it fails or
    // reports no blocks.
    static std::optional<std::pair<quint64, quint64>> capacity(const QString &volume);

private:
    const QString m_volume;
    mutable std::mutex m_lock;
    std::optional<std::pair<quint64, quint64>> m_cached;
    std::optional<double> m_stamp; // monotonic seconds of the last finished refresh; absent: never
    bool m_busy = false;
    std::unique_ptr<QThreadPool> m_queue; // one thread: refreshes never overlap
};

// Measures the machine for the strip's sensors. Processor load and network rates are differences
// between two calls, so the first call after creation gives neither. Used from one thread.
class VLSensorSampler final
{
public:
    explicit VLSensorSampler(VLSensorSources sources = {});

    VLSensorSample sample(double now);
    std::optional<double> cpu();
    std::pair<std::optional<quint64>, std::optional<quint64>> memory();
    std::pair<std::optional<quint64>, std::optional<quint64>> disk();
    std::pair<std::optional<double>, std::optional<double>> net(double now);
    std::pair<std::optional<int>, std::optional<bool>> battery();

    VLDiskCache &diskCache() { return m_diskCache; }

    // Whether an interface's traffic counts: wired and wireless network adapters (they have a
    // device behind them) and bridges; never loopback, tunnels or other virtual links.
    static bool countsInterface(const QString &sys, const QString &name);

private:
    const VLSensorSources m_sources;
    struct Ticks {
        quint64 busy = 0;
        quint64 total = 0;
    };
    struct NetTotals {
        quint64 inB = 0;
        quint64 outB = 0;
        double t = 0;
    };
    std::optional<Ticks> m_lastCPU;
    std::optional<NetTotals> m_lastNet;
    VLDiskCache m_diskCache;
};
