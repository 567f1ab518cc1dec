#pragma once

#include "Velmora/core/Module.h"
#include "Velmora/core/hub/MenuBarIconRecord.h"
#include "Velmora/core/hub/MenuBarSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// One module icon of the host app's strip.
struct VLStripEntry {
    QString bundle; // the entry's identity
    QString name; // Russian display name
    QString symbol;
    QString dot; // "green", "yellow", "red" or "gray"; a stopped app is always "gray"
    QString text; // short status text; empty for a stopped app
    bool alive = false;
    QString app; // path of the app on disk

    friend bool operator==(const VLStripEntry &, const VLStripEntry &) = default;
};

// One sensor cell of the strip.
struct VLSensorReading {
    QString id; // "net", "disk", "mem", "cpu" or "battery"
    QString symbol;
    QString text; // upper line when text2 is present
    std::optional<QString> text2; // only the network reading has a second line
    QString detail; // tooltip and sensors-menu line
    QString dot; // "green", "yellow" or "red"

    friend bool operator==(const VLSensorReading &, const VLSensorReading &) = default;
};

// One measurement of the machine; an absent field is a measurement that failed.
struct VLSensorSample {
    std::optional<double> cpu; // percent, not rounded
    std::optional<quint64> memUsed; // bytes
    std::optional<quint64> memTotal;
    std::optional<quint64> diskUsed; // bytes on the start-up volume
    std::optional<quint64> diskTotal;
    std::optional<double> netIn; // bytes per second
    std::optional<double> netOut;
    std::optional<int> battery; // percent
    std::optional<bool> charging;

    friend bool operator==(const VLSensorSample &, const VLSensorSample &) = default;
};

// The strip's pure rules: hub records to entries, slot arithmetic of the modules item, and one
// sample to sensor readings.
namespace VLStrip {

// The canonical sensor order and the set of known ids.
const QStringList &allSensors();
constexpr int defaultMax = 10;

using AliveTest = std::function<bool(const VLMenuBarIconRecord &)>;
using ExistsTest = std::function<bool(const QString &)>;
bool defaultAlive(const VLMenuBarIconRecord &record);
bool defaultAppExists(const QString &path);

QList<VLStripEntry> entries(const QList<VLMenuBarIconRecord> &registered, const QList<VLModule> &modules,
    const QStringList &hidden, const QStringList &disabled, const VLMenuBarSettings &settings,
    const AliveTest &alive = defaultAlive, const ExistsTest &appExists = defaultAppExists);

// The dot of an app: gray when stopped; a running app without an explicit state shows green.
QString liveDot(const QString &reported, bool alive);

struct Split {
    int shown = 0;
    int more = 0;
    friend bool operator==(const Split &, const Split &) = default;
};
Split split(int count, int max);
// Slots count from 0 at the left; entry 0 is the rightmost icon, the overflow slot the leftmost.
int entryAtSlot(int slot, int shown, int more);
int slotOfEntry(int entry, int shown, int more);
std::optional<int> slotAt(double x, double width, int count);

// "0", "12K", "2.5M", "12M": decimal units.
QString rate(double value);

QStringList sensorIds(const VLMenuBarSettings &settings, bool batteryIconShown);
QList<VLSensorReading> readings(const VLSensorSample &sample, const QStringList &ids);

// The Russian name of a sensor in the sensors menu.
QString sensorName(const QString &id);

} // namespace VLStrip
