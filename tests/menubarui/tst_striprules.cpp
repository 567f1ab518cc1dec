/*
 * Checks the rules of the menu bar strip on in-memory data: which icon records become entries and
 * in what order, how slots map to entries, and how sensor samples turn into text and a dot colour.
 * Small builders make the records, modules and samples, and liveness is passed in as a function,
 * so no app has to run. Table-driven cases read their rows from the _data slot of the same name,
 * which Qt Test calls first. The slots share no state and can run alone or in another order.
 */
#include "Velmora/menubar/StripModel.h"

#include <QTest>

// Table columns hold their cells by meta type; these two types are used as columns in
// sensorIds_data and readings_data.
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(VLSensorSample)

namespace {

VLMenuBarIconRecord record(const QString &bundle, const QString &name, const QString &symbol, bool alive,
    const QString &dot = QStringLiteral("green"), const QString &text = QString())
{
    VLMenuBarIconRecord r;
    r.bundle = bundle;
    r.name = name;
    r.symbol = symbol;
    r.dot = dot;
    r.text = text;
    r.pid = alive ? 1 : 0; // the tests' own alive rule reads this
    // The path comes from the name, not the bundle: "Пропало" gives /Apps/Пропало.app. The exists
    // functions in the tests compare against such paths, so renaming a record there changes what
    // counts as missing.
    r.app = QStringLiteral("/Apps/") + name + QStringLiteral(".app");
    return r;
}

VLModule module(const QString &id, const QString &bundle)
{
    VLModule m;
    m.id = id;
    m.bundle = bundle;
    return m;
}

// Takes the place of a real process lookup: pid 1 is running and pid 0 stopped, whatever the
// machine is doing.
bool aliveByPid(const VLMenuBarIconRecord &r)
{
    return r.pid > 0;
}

// Reduces entries to their bundles in the same order, so one comparison checks both who is in the
// list and where.
QStringList bundles(const QList<VLStripEntry> &entries)
{
    QStringList out;
    for (const VLStripEntry &e : entries)
        out << e.bundle;
    return out;
}

} // namespace

class TestStripRules : public QObject
{
    Q_OBJECT

private slots:
    // Four of the five records each break a different rule and only app.orlin.a breaks none. All
    // are alive and their apps exist, so staleness cannot be what removes one.
    void entriesSkipWhatTheStripLeavesOut()
    {
        const QList<VLMenuBarIconRecord> records {
            record("app.orlin.os", "Вельмора", "square.grid.3x3.fill", true),
            record("app.orlin.a", "Альфа", "a.circle", true),
            record("app.orlin.b", "Бета", "b.circle", true),
            record("app.orlin.c", "Гамма", "c.circle", true),
            record("app.orlin.visible", "Видно", "v.circle", true),
        };
        VLMenuBarSettings settings;
        settings.stripOff = { "app.orlin.b" };
        // The strip takes only icons hidden from the menu bar. app.orlin.visible is missing here,
        // while the host is listed and must still be dropped.
        const QStringList hidden { "app.orlin.os", "app.orlin.a", "app.orlin.b", "app.orlin.c" };
        // Disabled modules are given by id, entries by bundle; this pair is what lets "gamma"
        // remove app.orlin.c.
        const QList<VLModule> modules { module("gamma", "app.orlin.c") };
        const auto entries = VLStrip::entries(
            records, modules, hidden, { "gamma" }, settings, aliveByPid, [](const QString &) { return true; });
        // The host, the app taken out, the disabled module and the visible icon are left out.
        QCOMPARE(bundles(entries), QStringList { "app.orlin.a" });
        // With nothing hidden there are no entries, although the same records are running.
        QVERIFY(VLStrip::entries(records, modules, {}, {}, {}, aliveByPid).isEmpty());
    }

    void staleRecords()
    {
        // Only the app of the first record is missing from the disk.
        const auto exists = [](const QString &path) { return path != QStringLiteral("/Apps/Пропало.app"); };
        QList<VLMenuBarIconRecord> records {
            record("app.orlin.gone", "Пропало", "g.circle", false),
            record("app.orlin.old", "Старое", "shared.symbol", false, "red", "старый текст"),
            record("app.orlin.new", "Новое", "shared.symbol", true, "gray", "живой"),
            record("app.orlin.stopped", "Стоит", "s.circle", false, "red", "был текст"),
        };
        // app.orlin.new is left out on purpose: it gets no entry itself, yet its running record
        // must still push out app.orlin.old, which has the same symbol.
        const QStringList hidden { "app.orlin.gone", "app.orlin.old", "app.orlin.stopped" };
        const auto entries = VLStrip::entries(records, {}, hidden, {}, {}, aliveByPid, exists);
        // Missing app and a duplicate symbol of a running app (hidden or not) give no entry.
        QCOMPARE(bundles(entries), QStringList { "app.orlin.stopped" });
        // A stopped app keeps its place, but the state it last reported no longer holds: red
        // becomes gray and the text is emptied.
        QCOMPARE(entries.first().dot, QStringLiteral("gray"));
        QCOMPARE(entries.first().text, QString());
        QVERIFY(!entries.first().alive);

        // A record with an empty app path counts as gone by default.
        records = { record("app.orlin.stopped", "Стоит", "s.circle", false) };
        records.first().app.clear();
        QVERIFY(VLStrip::entries(records, {}, { "app.orlin.stopped" }, {}, {}, aliveByPid).isEmpty());
    }

    // Records are tested before duplicates are dropped. Picking the first record of a bundle and
    // testing it afterwards would lose the bundle here, since the first one fails; the third would
    // pass too but comes too late.
    void duplicateBundleKeepsFirstThatPasses()
    {
        const auto exists = [](const QString &path) { return path != QStringLiteral("/Apps/Первая.app"); };
        const QList<VLMenuBarIconRecord> records {
            record("app.orlin.x", "Первая", "x1", false), // fails: its app is gone
            record("app.orlin.x", "Вторая", "x2", true, "none", "идёт"),
            record("app.orlin.x", "Третья", "x3", true),
        };
        const auto entries = VLStrip::entries(records, {}, { "app.orlin.x" }, {}, {}, aliveByPid, exists);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("Вторая"));
        // The record reports "none", which for a running app becomes green, as in the liveDot
        // table. Its text stays because it is alive.
        QCOMPARE(entries.first().dot, QStringLiteral("green"));
        QCOMPARE(entries.first().text, QStringLiteral("идёт"));
    }

    void entriesOrder()
    {
        const QList<VLMenuBarIconRecord> records {
            record("app.orlin.z", "app10", "z", true),
            record("app.orlin.y", "App9", "y", true),
            record("app.orlin.m2", "Второй", "m2", true),
            record("app.orlin.m1", "Первый", "m1", true),
            record("app.orlin.pref", "Любимое", "p", true),
        };
        const QStringList hidden { "app.orlin.z", "app.orlin.y", "app.orlin.m2", "app.orlin.m1", "app.orlin.pref" };
        // app.orlin.m2 belongs to two modules, and must still give one entry, right after
        // app.orlin.m1.
        const QList<VLModule> modules { module("one", "app.orlin.m1"), module("two", "app.orlin.m2"),
            module("again", "app.orlin.m2") };
        VLMenuBarSettings settings;
        // Both bundles come late by the other rules, so finding them in front shows that the
        // stored order wins. The order need not name every entry; the rest follow by the later
        // rules.
        settings.order = { "app.orlin.pref", "app.orlin.y" };
        const auto entries = VLStrip::entries(records, modules, hidden, {}, settings, aliveByPid);
        // order first, then catalogue order, then names in Finder order (numbers by value).
        QCOMPARE(bundles(entries),
            (QStringList { "app.orlin.pref", "app.orlin.y", "app.orlin.m1", "app.orlin.m2", "app.orlin.z" }));
        // Without a stored order the module apps lead, and the other three sort by name. App9
        // comes before app10 because 9 < 10; comparing characters without regard to case would put
        // the 1 before the 9. Cyrillic "Любимое" follows the Latin names.
        settings.order.clear();
        QCOMPARE(bundles(VLStrip::entries(records, modules, hidden, {}, settings, aliveByPid)),
            (QStringList { "app.orlin.m1", "app.orlin.m2", "app.orlin.y", "app.orlin.z", "app.orlin.pref" }));
    }

    void liveDot_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<QString>("dot");
        // Being stopped outweighs the reported colour.
        QTest::newRow("stopped") << "red" << false << "gray";
        // Gray is kept for stopped apps, so a running one that reports gray, none or an unknown
        // colour is shown green.
        QTest::newRow("gray running") << "gray" << true << "green";
        QTest::newRow("none running") << "none" << true << "green";
        QTest::newRow("unknown running") << "mauve" << true << "green";
        // Orange folds into yellow, while purple falls back to green like an unknown name.
        QTest::newRow("orange") << "orange" << true << "yellow";
        QTest::newRow("purple") << "purple" << true << "green";
        QTest::newRow("red") << "red" << true << "red";
    }
    void liveDot()
    {
        QFETCH(QString, reported);
        QFETCH(bool, alive);
        QFETCH(QString, dot);
        QCOMPARE(VLStrip::liveDot(reported, alive), dot);
    }

    void split_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("more");
        // When not all fit, one slot goes to the overflow item: of 10 slots 9 show entries, and 15
        // - 9 = 6 remain behind it.
        QTest::newRow("15/10") << 15 << 10 << 9 << 6;
        QTest::newRow("10/10") << 10 << 10 << 10 << 0;
        // A maximum below 1 acts like 1. Three entries then leave the single slot to the overflow,
        // giving 0 and 3, while a lone entry fits in it and needs no overflow, as the next row
        // shows.
        QTest::newRow("3/0") << 3 << 0 << 0 << 3;
        QTest::newRow("1/0") << 1 << 0 << 1 << 0;
        QTest::newRow("3/-2") << 3 << -2 << 0 << 3;
        QTest::newRow("3/1") << 3 << 1 << 0 << 3;
        QTest::newRow("0/10") << 0 << 10 << 0 << 0;
    }
    void split()
    {
        QFETCH(int, count);
        QFETCH(int, max);
        QFETCH(int, shown);
        QFETCH(int, more);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's arguments at the comma inside them.
        QCOMPARE(VLStrip::split(count, max), (VLStrip::Split { shown, more }));
    }

    // Slots and entries count in opposite directions: the first entry sits in the last slot. If
    // there is an overflow, it takes slot 0 and moves the entries on by one.
    void slotMaths()
    {
        // The overflow answers with the index equal to shown, here 9, one past the last shown
        // entry 8. Callers must check for it before using the result as an index into the shown
        // entries.
        QCOMPARE(VLStrip::entryAtSlot(0, 9, 6), 9); // the overflow slot
        QCOMPARE(VLStrip::entryAtSlot(1, 9, 6), 8);
        QCOMPARE(VLStrip::entryAtSlot(9, 9, 6), 0);
        // With no overflow, slot 0 holds the last entry: 4 - 1 - 0 = 3.
        QCOMPARE(VLStrip::entryAtSlot(0, 4, 0), 3);
        QCOMPARE(VLStrip::entryAtSlot(3, 4, 0), 0);
        // slot(ofEntry:) is the inverse of entry(atSlot:).
        for (const auto &[shown, more] : { std::pair { 9, 6 }, std::pair { 4, 0 }, std::pair { 0, 3 } }) {
            // The overflow adds a slot: 9 shown with 6 more make 10. The pair 0 and 3 leaves just
            // the overflow slot.
            const int count = more > 0 ? shown + 1 : shown;
            for (int s = 0; s < count; ++s)
                QCOMPARE(VLStrip::slotOfEntry(VLStrip::entryAtSlot(s, shown, more), shown, more), s);
        }
        // A slot includes its start and not its end: 39.9 / 20 = 1.995 falls in slot 1, while 40
        // is already past two slots of 20.
        QCOMPARE(VLStrip::slotAt(39.9, 20, 2), std::optional<int>(1));
        QCOMPARE(VLStrip::slotAt(40, 20, 2), std::optional<int>());
        QCOMPARE(VLStrip::slotAt(0, 20, 2), std::optional<int>(0));
        // Cutting off the fraction of -0.1 / 20 would give slot 0, so negative positions have to
        // be refused separately.
        QCOMPARE(VLStrip::slotAt(-0.1, 20, 2), std::optional<int>());
        // A zero width must not reach the division, and with zero slots no position can hit one.
        QCOMPARE(VLStrip::slotAt(5, 0, 2), std::optional<int>());
        QCOMPARE(VLStrip::slotAt(5, 20, 0), std::optional<int>());
    }

    void rate_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << -5.0 << "0";
        // Rates below 1000 are shown as "0", not as single bytes.
        QTest::newRow("999") << 999.0 << "0";
        QTest::newRow("1000") << 1000.0 << "1K";
        QTest::newRow("1499") << 1499.0 << "1K";
        QTest::newRow("1500") << 1500.0 << "2K";
        // The unit is chosen before rounding: 999999 is still under a million, so it is divided by
        // 1000 and rounds to 1000K, not 1M.
        QTest::newRow("just under 1M") << 999999.0 << "1000K";
        // 2.5M keeps its decimal, while the two larger values below are rounded to whole millions.
        QTest::newRow("2.5M") << 2500000.0 << "2.5M";
        QTest::newRow("12.4M") << 12400000.0 << "12M";
        // Halves round up; rounding to the even neighbour would give 12M.
        QTest::newRow("12.5M") << 12500000.0 << "13M";
        // NaN compares false with every number, so a plain "value < 1000" test would let it
        // through.
        QTest::newRow("nan") << std::nan("") << "0";
    }
    void rate()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(VLStrip::rate(value), text);
    }

    // A missing list and an empty one differ: the first means the default set, the second that no
    // sensors are wanted.
    void sensorIds_data()
    {
        QTest::addColumn<std::optional<QStringList>>("stored");
        QTest::addColumn<bool>("batteryIcon");
        QTest::addColumn<QStringList>("ids");
        const QStringList all { "net", "disk", "mem", "cpu", "battery" };
        QTest::newRow("default") << std::optional<QStringList>() << false << all;
        // The battery app's own icon already shows the level, so the default set drops the battery
        // sensor.
        QTest::newRow("battery app shows its icon")
            << std::optional<QStringList>() << true << QStringList { "net", "disk", "mem", "cpu" };
        // A stored list wins over that rule and keeps its own order.
        QTest::newRow("explicit keeps battery")
            << std::optional<QStringList>({ "battery", "cpu" }) << true << QStringList { "battery", "cpu" };
        QTest::newRow("unknown dropped") << std::optional<QStringList>({ "gpu", "mem", "" }) << false
                                         << QStringList { "mem" };
        // Wrapping the empty list gives the optional a value, unlike in the "default" row.
        QTest::newRow("explicit empty") << std::optional<QStringList>(QStringList {}) << false << QStringList {};
    }
    void sensorIds()
    {
        QFETCH(std::optional<QStringList>, stored);
        QFETCH(bool, batteryIcon);
        QFETCH(QStringList, ids);
        VLMenuBarSettings settings;
        settings.sensors = stored;
        QCOMPARE(VLStrip::sensorIds(settings, batteryIcon), ids);
    }

    // Each sample fills in one sensor only, and the fields left unset must give no reading. The
    // thresholds differ by sensor: CPU turns yellow at 80, memory at 85.
    void readings_data()
    {
        QTest::addColumn<VLSensorSample>("sample");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("dot");
        const auto cpu = [](double v) {
            VLSensorSample s;
            s.cpu = v;
            return s;
        };
        const auto mem = [](quint64 used, quint64 total) {
            VLSensorSample s;
            s.memUsed = used;
            s.memTotal = total;
            return s;
        };
        const auto disk = [](quint64 used, quint64 total) {
            VLSensorSample s;
            s.diskUsed = used;
            s.diskTotal = total;
            return s;
        };
        const auto battery = [](int level, std::optional<bool> charging) {
            VLSensorSample s;
            s.battery = level;
            s.charging = charging;
            return s;
        };
        // The text is rounded but the dot is chosen from the raw value: 79.9 reads 80% and is
        // still below 80, hence green. The next row shows the same text with a yellow dot.
        QTest::newRow("cpu 79.9") << cpu(79.9) << "cpu"
                                  << "cpu"
                                  << "80%"
                                  << "Процессор: 80%"
                                  << "green";
        QTest::newRow("cpu 80") << cpu(80) << "cpu"
                                << "cpu"
                                << "80%"
                                << "Процессор: 80%"
                                << "yellow";
        QTest::newRow("cpu 95") << cpu(95) << "cpu"
                                << "cpu"
                                << "95%"
                                << "Процессор: 95%"
                                << "red";
        // 849 / 1000 = 84.9%, shown as 85% but still green. So few bytes round to 0 ГБ.
        QTest::newRow("mem 84.9") << mem(849, 1000) << "mem"
                                  << "memorychip"
                                  << "85%"
                                  << "Память: 85% · 0 ГБ из 0 ГБ"
                                  << "green";
        // A gigabyte is 10^9 bytes here, and 8.5 rounds up to 9.
        QTest::newRow("mem 85") << mem(8500000000ULL, 10000000000ULL) << "mem"
                                << "memorychip"
                                << "85%"
                                << "Память: 85% · 9 ГБ из 10 ГБ"
                                << "yellow";
        // Free space is total minus used: 500 - 475 = 25 ГБ.
        QTest::newRow("disk 95") << disk(475000000000ULL, 500000000000ULL) << "disk"
                                 << "internaldrive"
                                 << "95%"
                                 << "Диск: занято 95% · свободно 25 ГБ"
                                 << "red";
        // Used exceeds total. The amounts are unsigned, so a plain 500 - 600 would wrap round to a
        // huge number; free space has to stop at 0, while the percentage is not capped.
        QTest::newRow("disk over full") << disk(600, 500) << "disk"
                                        << "internaldrive"
                                        << "120%"
                                        << "Диск: занято 120% · свободно 0 ГБ"
                                        << "red";
        // The dot and the symbol have separate steps: 10 and 11 share a symbol but differ in
        // colour, while 11 and 16 share a colour but differ in symbol.
        QTest::newRow("battery 10") << battery(10, false) << "battery"
                                    << "battery.0percent"
                                    << "10%"
                                    << "Батарея: 10%"
                                    << "red";
        // An unknown charging state is treated as not charging: no bolt and no suffix.
        QTest::newRow("battery 11") << battery(11, std::nullopt) << "battery"
                                    << "battery.0percent"
                                    << "11%"
                                    << "Батарея: 11%"
                                    << "yellow";
        QTest::newRow("battery 16") << battery(16, false) << "battery"
                                    << "battery.25percent"
                                    << "16%"
                                    << "Батарея: 16%"
                                    << "yellow";
        QTest::newRow("battery 41") << battery(41, false) << "battery"
                                    << "battery.75percent"
                                    << "41%"
                                    << "Батарея: 41%"
                                    << "green";
        QTest::newRow("battery 71") << battery(71, false) << "battery"
                                    << "battery.100percent"
                                    << "71%"
                                    << "Батарея: 71%"
                                    << "green";
        // Charging overrides the level: 5% alone would be red with an empty battery.
        QTest::newRow("battery charging") << battery(5, true) << "battery"
                                          << "battery.100percent.bolt"
                                          << "5%"
                                          << "Батарея: 5% · заряжается"
                                          << "green";
    }
    void readings()
    {
        QFETCH(VLSensorSample, sample);
        QFETCH(QString, id);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(QString, dot);
        // Asking for all sensors and getting one reading shows that those without data are
        // skipped.
        const auto out = VLStrip::readings(sample, VLStrip::allSensors());
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first(), (VLSensorReading { id, symbol, text, std::nullopt, detail, dot }));
    }

    void networkReadingAndOrder()
    {
        VLSensorSample sample;
        sample.netIn = 1499;
        sample.netOut = 2500000;
        sample.cpu = 3;
        sample.memUsed = 1;
        sample.memTotal = 0; // no total: no reading
        sample.diskUsed = 1; // no total: no reading
        // The result follows the order asked for, so cpu precedes net, the reverse of the default
        // set. The unknown "gpu" is passed over.
        const auto out = VLStrip::readings(sample, { "cpu", "net", "gpu", "mem", "disk" });
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).id, QStringLiteral("cpu"));
        // Network is the reading that fills the second text, one line per direction; both go
        // through the rounding of rate().
        QCOMPARE(out.at(1),
            (VLSensorReading {
                "net", "arrow.up.arrow.down", "↓1K", QStringLiteral("↑2.5M"), "Сеть: ↓ 1K/с · ↑ 2.5M/с", "green" }));
        // One direction alone is not enough: netIn is still set, yet the reading disappears.
        sample.netOut.reset();
        QCOMPARE(VLStrip::readings(sample, { "net" }).size(), 0);
    }
};

// A core application is enough, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStripRules)
#include "tst_striprules.moc"
