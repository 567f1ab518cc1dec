#pragma once

#include "Velmora/operations/StatLevel.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One snapshot of the Mac's health as the system monitor "Gaugen" writes it to its stats file.
// Every field is optional: a key the file leaves out, or gives as null, stays absent. The file is
// only ever read here. Field names are the file's keys.
struct VLSystemStats {
    struct Fan {
        double rpm = 0;
        double min = 0;
        double max = 0; // 0 or less: the fan's speed has no percentage

        QJsonObject toJson() const;
        friend bool operator==(const Fan &, const Fan &) = default;
    };

    struct Proc {
        QString name;
        double cpu = 0; // percent
        quint64 memory = 0;

        QJsonObject toJson() const;
        friend bool operator==(const Proc &, const Proc &) = default;
    };

    // Short histories for the charts; a missing point (null in the file) is a gap.
    struct Series {
        QList<std::optional<double>> cpu;
        QList<std::optional<double>> temp;
        QList<std::optional<double>> fan;
        QList<std::optional<double>> mem;
        QList<std::optional<double>> swap;
        QList<std::optional<double>> gpu;

        QJsonObject toJson() const; // all six series, always
        friend bool operator==(const Series &, const Series &) = default;
    };

    std::optional<qint64> v;
    std::optional<double> t; // seconds since 1970
    std::optional<double> interval; // the monitor's period, seconds
    std::optional<bool> paused;
    std::optional<double> cpu; // percent
    std::optional<QList<double>> cores;
    std::optional<double> load1;
    std::optional<double> gpu; // percent
    std::optional<double> tempCPU; // °C
    std::optional<double> tempCPUMax;
    std::optional<double> tempGPU;
    std::optional<qint64> thermal; // 1 raised, 2 and above high
    std::optional<QList<Fan>> fans;
    std::optional<quint64> memTotal;
    std::optional<quint64> memUsed;
    std::optional<qint64> memPressure; // 2 yellow, 4 red, else green
    std::optional<quint64> swap; // bytes
    std::optional<quint64> diskFree;
    std::optional<double> netIn; // bytes per second
    std::optional<double> netOut;
    std::optional<qint64> battery; // percent
    std::optional<bool> charging;
    std::optional<bool> onAC;
    std::optional<double> powerW;
    std::optional<qint64> claudeBusy;
    std::optional<qint64> claudeTotal;
    std::optional<qint64> emulators;
    std::optional<qint64> simulators;
    std::optional<qint64> builders;
    std::optional<qint64> nimbrelPending;
    std::optional<bool> nimbrelPaused;
    std::optional<QList<Proc>> topCPU; // busiest first
    std::optional<QList<Proc>> topMemory; // largest first
    std::optional<QStringList> alerts;
    std::optional<Series> history;

    // The account's Application Support folder (the passwd home, never HOME) + "Gaugen/stats.json",
    // worked out on first use and kept for the process.
    static QUrl fileURL();

    // The snapshot in the file, or nothing when it is missing, no regular file, too big, or does
    // not decode. The file comes from another program, so it is read with the settings-file checks.
    static std::optional<VLSystemStats> read(const QUrl &url);
    // The decoding rules on their own: a value of the wrong kind anywhere but inside the history
    // makes the whole snapshot unreadable; unknown keys are ignored.
    static std::optional<VLSystemStats> decode(const QByteArray &json);
    // The same keys; absent fields are left out.
    QJsonObject toJson() const;

    // The snapshot is younger than its window: 20 s, or interval × 3 + 5 s when the monitor said
    // its period. A time in the future counts as fresh; no time, never.
    bool isFresh(const QDateTime &now) const;

    std::optional<double> swapGB() const; // swap in units of 2^30 bytes
    std::optional<double> memPercent() const; // absent when memTotal is 0
    std::optional<double> hottest() const; // the highest of the three temperatures given
    std::optional<Fan> fastestFan() const; // the first of the fans at the highest speed
    qint64 studioCount() const; // emulators + simulators + builds, absent ones as 0

    // The highest rating of the figures that can worry the user; an empty snapshot is good.
    VLStatLevel worst() const;

    friend bool operator==(const VLSystemStats &, const VLSystemStats &) = default;
};
