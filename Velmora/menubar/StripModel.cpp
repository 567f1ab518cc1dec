/*
 * Turns the registered icon records and a sensor sample into what the strip draws, and maps
 * pointer positions to entries. For the icons, entries() filters, removes duplicates and sorts;
 * split() then decides how many get a place of their own, and slotAt() with entryAtSlot() leads
 * from an x coordinate back to an entry. For the sensors, sensorIds() picks the ids and readings()
 * formats them. The functions keep no state between calls apart from the constant sensor list, so
 * results depend on the arguments, the locale and the tests passed in.
 */
#include "Velmora/menubar/StripModel.h"

#include "Velmora/core/hub/MenuBarHub.h"

#include <QCollator>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString hostBundle = QStringLiteral("app.orlin.os");

// A whole percentage, halves away from zero.
QString percent(double value)
{
    return QString::number(qint64(std::round(value)));
}

// Decimal gigabytes, not binary ones: 17179869184 bytes read as 17.
QString gigabytes(quint64 bytes)
{
    return QString::asprintf("%.0f ", double(bytes) / 1e9) + QStringLiteral("ГБ");
}

// Both limits are inclusive and the value is compared unrounded: with yellow at 85, a value of
// 84.6 prints as 85% but is still green.
QString levelDot(double value, double yellow)
{
    if (value >= 95)
        return QStringLiteral("red");
    if (value >= yellow)
        return QStringLiteral("yellow");
    return QStringLiteral("green");
}

} // namespace

namespace VLStrip {

const QStringList &allSensors()
{
    // This order is also the order of the readings as long as the settings hold no choice of
    // sensors.
    static const QStringList ids { QStringLiteral("net"), QStringLiteral("disk"), QStringLiteral("mem"),
        QStringLiteral("cpu"), QStringLiteral("battery") };
    return ids;
}

bool defaultAlive(const VLMenuBarIconRecord &record)
{
    return record.alive();
}

bool defaultAppExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QList<VLStripEntry> entries(const QList<VLMenuBarIconRecord> &registered, const QList<VLModule> &modules,
    const QStringList &hidden, const QStringList &disabled, const VLMenuBarSettings &settings, const AliveTest &alive,
    const ExistsTest &appExists)
{
    const QSet<QString> hiddenSet(hidden.begin(), hidden.end());
    const QSet<QString> off(settings.stripOff.begin(), settings.stripOff.end());
    // The disabled list holds module ids while records carry bundles, so the ids are translated
    // first.
    QSet<QString> disabledBundles;
    for (const VLModule &module : modules) {
        if (disabled.contains(module.id))
            disabledBundles.insert(module.bundle);
    }

    // A full pass before the filter: a stopped record may come before the running one that shares
    // its symbol, so all running symbols must be known first. It also asks the alive test just
    // once per record.
    QList<bool> living;
    living.reserve(registered.size());
    QSet<QString> liveSymbols;
    for (const VLMenuBarIconRecord &record : registered) {
        living << alive(record);
        if (living.last())
            liveSymbols.insert(record.symbol);
    }

    QList<VLStripEntry> out;
    QSet<QString> seen;
    for (qsizetype i = 0; i < registered.size(); ++i) {
        const VLMenuBarIconRecord &record = registered.at(i);
        // Only bundles listed as hidden get in; the host itself, those switched off for the strip
        // and those of disabled modules stay out even then.
        if (!hiddenSet.contains(record.bundle) || record.bundle == hostBundle || off.contains(record.bundle)
            || disabledBundles.contains(record.bundle))
            continue;
        const bool running = living.at(i);
        // A stopped copy of an app that runs under another identifier with the same symbol is
        // not shown twice.
        if (!running && (!appExists(record.app) || liveSymbols.contains(record.symbol)))
            continue;
        // Checked after the tests above, so a record that was skipped does not use up its bundle.
        // The first one that passes wins.
        if (seen.contains(record.bundle))
            continue;
        seen.insert(record.bundle);
        out << VLStripEntry { record.bundle, record.name, record.symbol, liveDot(record.dot, running),
            running ? record.text : QString(), running, record.app };
    }

    // Should two modules share a bundle, the first one gives the position.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < modules.size(); ++i) {
        if (!position.contains(modules.at(i).bundle))
            position.insert(modules.at(i).bundle, i);
    }
    // Finder order: numbers by value, case ignored. The C locale has no collation of its own
    // (it compares code points), so it sorts as English does.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator finder(locale);
    finder.setNumericMode(true);
    finder.setCaseSensitivity(Qt::CaseInsensitive);
    // Entries with a module come first, in module order; the rest follow by name. The sort is
    // stable, so equal names keep their order of registration.
    std::stable_sort(out.begin(), out.end(), [&](const VLStripEntry &a, const VLStripEntry &b) {
        const auto pa = position.constFind(a.bundle);
        const auto pb = position.constFind(b.bundle);
        const bool hasA = pa != position.constEnd();
        const bool hasB = pb != position.constEnd();
        if (hasA && hasB)
            return *pa < *pb;
        if (hasA != hasB)
            return hasA;
        return finder.compare(a.name, b.name) < 0;
    });
    // The order from the settings goes last, on top of the default order made above.
    return VLMenuBar::ordered(out, settings.order, [](const VLStripEntry &e) { return e.bundle; });
}

// Gray is kept for stopped apps: a running one that reports gray or none shows green.
QString liveDot(const QString &reported, bool alive)
{
    if (!alive)
        return QStringLiteral("gray");
    const QString normal = VLMenuBar::normalDot(reported);
    if (normal == QLatin1String("gray") || normal == QLatin1String("none"))
        return QStringLiteral("green");
    return normal;
}

// The first number is the entries shown, the second those behind the "more" button, which takes a
// place itself: 7 entries with max 5 give 4 and 3. The button therefore stands for at least two
// entries; with max 0 a single entry is still shown directly.
Split split(int count, int max)
{
    if (max <= 0)
        return count >= 2 ? Split { 0, count } : Split { count, 0 };
    if (max < count)
        return { max - 1, count - max + 1 };
    return { count, 0 };
}

// Slots count against the entry order, and the button, if there is one, holds slot 0 and is
// returned as index `shown`. With 4 shown and 3 more, slot 0 gives 4, slot 1 gives 3 and slot 4
// gives 0. The slot is not range-checked here.
int entryAtSlot(int slot, int shown, int more)
{
    if (more > 0)
        return slot == 0 ? shown : shown - slot;
    return shown - 1 - slot;
}

// The inverse of entryAtSlot: with 4 shown and 3 more, entry 3 is at slot 1, entry 0 at slot 4 and
// the button (entry 4) at slot 0.
int slotOfEntry(int entry, int shown, int more)
{
    if (entry == shown)
        return 0;
    return more > 0 ? shown - entry : shown - 1 - entry;
}

std::optional<int> slotAt(double x, double width, int count)
{
    // Negative x must be refused here: truncation would turn -0.5 into slot 0.
    if (count <= 0 || width <= 0 || x < 0 || !std::isfinite(x))
        return std::nullopt;
    const double index = std::trunc(x / width);
    // Compared as a double, before the conversion, so a huge x cannot overflow the int. With 3
    // slots of 24, x 50 is slot 2 and x 72 is already outside.
    if (index >= count)
        return std::nullopt;
    return int(index);
}

QString rate(double value)
{
    // Written as a negation so that NaN ends here too, along with negative values and those under
    // 1000.
    if (!(value >= 1000))
        return QStringLiteral("0");
    if (value < 1e6)
        return QString::number(qint64(std::round(value / 1000))) + QLatin1Char('K');
    const double m = value / 1e6;
    if (m < 10)
        return QString::asprintf("%.1fM", m);
    if (!std::isfinite(m))
        return QStringLiteral("0");
    // The cap keeps the value within qint64. Examples: 2540000 gives 2.5M above, 12600000 gives
    // 13M here.
    return QString::number(qint64(std::round(std::min(m, 9e15)))) + QLatin1Char('M');
}

QStringList sensorIds(const VLMenuBarSettings &settings, bool batteryIconShown)
{
    QStringList ids;
    for (const QString &id : settings.sensors.value_or(allSensors())) {
        if (allSensors().contains(id))
            ids << id;
    }
    // Battery gives way to its own icon only by default; a list chosen in the settings keeps it.
    if (!settings.sensors && batteryIconShown)
        ids.removeAll(QStringLiteral("battery"));
    return ids;
}

// Readings follow the order of ids; an id that is unknown or has no data in the sample is left out
// rather than shown empty.
QList<VLSensorReading> readings(const VLSensorSample &sample, const QStringList &ids)
{
    QList<VLSensorReading> out;
    for (const QString &id : ids) {
        if (id == QLatin1String("net")) {
            if (!sample.netIn || !sample.netOut)
                continue;
            const QString in = rate(*sample.netIn);
            const QString outRate = rate(*sample.netOut);
            out << VLSensorReading { id, QStringLiteral("arrow.up.arrow.down"), QStringLiteral("↓") + in,
                QStringLiteral("↑") + outRate,
                QStringLiteral("Сеть: ↓ ") + in + QStringLiteral("/с · ↑ ") + outRate + QStringLiteral("/с"),
                QStringLiteral("green") };
        } else if (id == QLatin1String("disk")) {
            if (!sample.diskUsed || !sample.diskTotal || *sample.diskTotal == 0)
                continue;
            const quint64 used = *sample.diskUsed;
            const quint64 total = *sample.diskTotal;
            const double value = double(used) / double(total) * 100;
            // The min keeps the unsigned subtraction from wrapping when used exceeds total; free
            // space is then 0. With 450 of 500 GB used, the reading is 90%, 50 free, yellow.
            out << VLSensorReading { id, QStringLiteral("internaldrive"), percent(value) + QLatin1Char('%'),
                std::nullopt,
                QStringLiteral("Диск: занято ") + percent(value) + QStringLiteral("% · свободно ")
                    + gigabytes(total - std::min(total, used)),
                levelDot(value, 85) };
        } else if (id == QLatin1String("mem")) {
            if (!sample.memUsed || !sample.memTotal || *sample.memTotal == 0)
                continue;
            const double value = double(*sample.memUsed) / double(*sample.memTotal) * 100;
            out << VLSensorReading { id, QStringLiteral("memorychip"), percent(value) + QLatin1Char('%'), std::nullopt,
                QStringLiteral("Память: ") + percent(value) + QStringLiteral("% · ") + gigabytes(*sample.memUsed)
                    + QStringLiteral(" из ") + gigabytes(*sample.memTotal),
                levelDot(value, 85) };
        } else if (id == QLatin1String("cpu")) {
            if (!sample.cpu)
                continue;
            out << VLSensorReading { id, QStringLiteral("cpu"), percent(*sample.cpu) + QLatin1Char('%'), std::nullopt,
                QStringLiteral("Процессор: ") + percent(*sample.cpu) + QLatin1Char('%'), levelDot(*sample.cpu, 80) };
        } else if (id == QLatin1String("battery")) {
            if (!sample.battery)
                continue;
            const int level = *sample.battery;
            const bool charging = sample.charging.value_or(false);
            QString symbol;
            QString dot;
            // Charging overrides the level: 5% on the charger is green.
            if (charging) {
                symbol = QStringLiteral("battery.100percent.bolt");
                dot = QStringLiteral("green");
            } else {
                dot = level <= 10 ? QStringLiteral("red")
                    : level <= 20 ? QStringLiteral("yellow")
                                  : QStringLiteral("green");
                // The symbol has steps of its own, apart from the dot's: 12% is a yellow dot with
                // the empty battery, 18% a yellow dot with the quarter one.
                symbol = level <= 15 ? QStringLiteral("battery.0percent")
                    : level <= 40    ? QStringLiteral("battery.25percent")
                    : level <= 70    ? QStringLiteral("battery.75percent")
                                     : QStringLiteral("battery.100percent");
            }
            out << VLSensorReading { id, symbol, QString::number(level) + QLatin1Char('%'), std::nullopt,
                QStringLiteral("Батарея: ") + QString::number(level) + QLatin1Char('%')
                    + (charging ? QStringLiteral(" · заряжается") : QString()),
                dot };
        }
    }
    return out;
}

QString sensorName(const QString &id)
{
    if (id == QLatin1String("net"))
        return QStringLiteral("Сеть ↓/↑");
    if (id == QLatin1String("disk"))
        return QStringLiteral("Диск, занято");
    if (id == QLatin1String("mem"))
        return QStringLiteral("Память");
    if (id == QLatin1String("cpu"))
        return QStringLiteral("Процессор");
    if (id == QLatin1String("battery"))
        return QStringLiteral("Батарея");
    // An unknown id serves as its own name.
    return id;
}

} // namespace VLStrip
