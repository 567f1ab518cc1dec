/*
 * Runs the AirDrop diagnostic scan against a made-up system and checks the six rows, levels and
 * texts it returns. A test writes settings through AirDropWorld, adjusts the service doubles or
 * the tool table, then calls AirDropState::scan with the Bluetooth state as an argument. The scan
 * runs synchronously, so the result can be checked on the next line. The doubles and the temporary
 * home are rebuilt around every case, because the settings, the language and the tool paths are
 * global to the process.
 */
#include "AirDropWorld.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "platform/ToolTable.h"
#include "support/HostileFiles.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QTemporaryDir>
#include <QTest>

// Lets Level travel through QTest's data table, where addColumn and QFETCH handle values by meta
// type.
Q_DECLARE_METATYPE(Level)

// The diagnostic scan against the stand-in tools and the service doubles.
class TestAirDropScan : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void allClear();
    void untouchedSystem();
    void oneRow_data();
    void oneRow();
    void toolsCannotStart();
    void focusFileFollowsTheAccountHome();
    void hostileFocusFileIsUnknown_data();
    void hostileFocusFileIsUnknown();
    void russianTexts();

private:
    // Created afresh in init and dropped in cleanup, so files and double states from one data row
    // cannot reach the next.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_doubles;
};

namespace {

// Keeps the result's own order and any repeats, so comparing it with the expected list catches a
// missing, doubled or moved row in one check.
QStringList ids(const ScanResult &result)
{
    QStringList out;
    for (const Check &c : result.checks)
        out << c.id;
    return out;
}

// Returns a reference into the given result, so the result must outlive it. With a temporary scan
// result, use the row within the same statement or copy it. An id that is not there yields a
// shared default Check instead of a crash, and the comparison that follows is left to fail.
const Check &rowOf(const ScanResult &result, const QString &id)
{
    for (const Check &c : result.checks) {
        if (c.id == id)
            return c;
    }
    static const Check none;
    return none;
}

// The order in which the scan must list its rows. allClear also relies on it, pairing titles and
// details with rows by position.
const QStringList order { QStringLiteral("vis"), QStringLiteral("wifi"), QStringLiteral("bt"), QStringLiteral("fw"),
    QStringLiteral("hot"), QStringLiteral("focus") };

} // namespace

// QTest calls this before each test function and again before each data row. The language is
// pinned to English because the expected texts are compared word for word.
void TestAirDropScan::init()
{
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    m_doubles = std::make_unique<ServiceDoubles>();
}

// Runs after a failed case too, so the tool paths that toolsCannotStart redirects do not leak into
// later cases. Passing nullopt drops the pinned language.
void TestAirDropScan::cleanup()
{
    ToolTable::resetForTesting();
    m_doubles.reset();
    m_home.reset();
    L::setForTesting(std::nullopt);
}

void TestAirDropScan::allClear()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Everyone"));
    AirDropWorld::setBlockAll(false);
    AirDropWorld::setInternetSharing(false);
    // A readable file with an empty data array means Focus is off. That differs from a missing
    // file, which makes the row unknown, as untouchedSystem shows.
    AirDropWorld::setFocusFile(R"({"data": []})");
    const ScanResult result = AirDropState::scan(true);
    QCOMPARE(result.vis, Visibility::everyone);
    QVERIFY(result.known);
    QCOMPARE(ids(result), order);
    const QStringList titles { QStringLiteral("AirDrop visibility"), QStringLiteral("Wi-Fi"),
        QStringLiteral("Bluetooth"), QStringLiteral("Firewall"), QStringLiteral("Internet Sharing"),
        QStringLiteral("Focus / Do Not Disturb") };
    const QStringList details { QStringLiteral("Everyone."), QStringLiteral("On."), QStringLiteral("On."),
        QStringLiteral("Incoming connections are not fully blocked."), QStringLiteral("Off."), QStringLiteral("Off.") };
    // The order check above has already returned on a mismatch, so there are six rows here and
    // at(i) stays within both lists.
    for (qsizetype i = 0; i < result.checks.size(); ++i) {
        const Check &c = result.checks.at(i);
        QCOMPARE(c.title, titles.at(i));
        QCOMPARE(c.detail, details.at(i));
        QCOMPARE(c.level, Level::ok);
        // A row that is ok must offer neither a fix button title nor a fix action.
        QVERIFY(!c.fixTitle && !c.fix);
    }
}

void TestAirDropScan::untouchedSystem()
{
    // Nothing written: the key does not exist, the firewall and sharing files are missing.
    const ScanResult result = AirDropState::scan(true);
    QCOMPARE(ids(result), order);
    // With no stored word the scan falls back to contacts and marks the value as not known, yet
    // the row still warns just as for a real "Contacts Only".
    QCOMPARE(result.vis, Visibility::contacts);
    QVERIFY(!result.known);
    QCOMPARE(rowOf(result, QStringLiteral("vis")).level, Level::warn);
    QCOMPARE(rowOf(result, QStringLiteral("fw")).level, Level::ok);
    // The tool's "Domain … does not exist" holds no match.
    QCOMPARE(rowOf(result, QStringLiteral("hot")).level, Level::ok);
    QCOMPARE(rowOf(result, QStringLiteral("focus")).level, Level::unknown);
    QCOMPARE(rowOf(result, QStringLiteral("focus")).detail,
        QStringLiteral("Can't check (macOS requires Full Disk Access to read this)."));
}

// The setup column is a keyword that oneRow turns into a change to the system. The id column names
// the one row that this change may affect.
void TestAirDropScan::oneRow_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("id");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("detail");
    QTest::newRow("vis off") << "vis off"
                             << "vis" << Level::bad << "Off — your Mac can't see anyone and isn't visible.";
    QTest::newRow("vis contacts") << "vis contacts"
                                  << "vis" << Level::warn
                                  << "Contacts Only. A friend's phone that doesn't have you in Contacts won't see "
                                     "this Mac.";
    // The stored word is matched without regard to case: "everyone" gives the same row as
    // "Everyone".
    QTest::newRow("vis lower-case word") << "vis everyone lower"
                                         << "vis" << Level::ok << "Everyone.";
    QTest::newRow("no Wi-Fi adapter") << "wifi absent"
                                      << "wifi" << Level::unknown << "No Wi-Fi adapter found.";
    QTest::newRow("Wi-Fi off") << "wifi off"
                               << "wifi" << Level::bad << "Off — AirDrop needs Wi-Fi.";
    QTest::newRow("Bluetooth unknown") << "bt absent"
                                       << "bt" << Level::unknown
                                       << "Unknown: allow Bluetooth in System Settings → Privacy & Security.";
    QTest::newRow("Bluetooth off") << "bt off"
                                   << "bt" << Level::bad << "Off — AirDrop uses Bluetooth to find devices nearby.";
    QTest::newRow("block all") << "fw block"
                               << "fw" << Level::bad
                               << "“Block all incoming connections” is on — AirDrop can't receive.";
    QTest::newRow("sharing on") << "hot on"
                                << "hot" << Level::warn
                                << "Internet Sharing is on — it occupies Wi-Fi and interferes with AirDrop.";
    // Unlike the visibility word, the sharing key is matched by exact case. A lower-case "enabled"
    // set to 1 does not count, so the row stays at "Off.".
    QTest::newRow("sharing key in lower case") << "hot lower"
                                               << "hot" << Level::ok << "Off.";
    QTest::newRow("focus active") << "focus on"
                                  << "focus" << Level::warn << "Focus is on — incoming file alerts may be hidden.";
    QTest::newRow("focus of another shape")
        << "focus broken"
        << "focus" << Level::unknown << "Can't check (macOS requires Full Disk Access to read this).";
}

// Starts from a system where all six rows are ok, applies one change, and checks both the changed
// row and that the other five stayed ok.
void TestAirDropScan::oneRow()
{
    QFETCH(QString, setup);
    QFETCH(QString, id);
    QFETCH(Level, level);
    QFETCH(QString, detail);
    // The scan takes the Bluetooth state as a parameter, so the two Bluetooth setups change this
    // variable and not the double.
    std::optional<bool> bluetooth = true;
    // These two settings are needed for the all-ok start: on an untouched system the visibility
    // row warns and the Focus row is unknown. The remaining rows are ok without any preparation.
    AirDropWorld::setVisibilityWord(QStringLiteral("Everyone"));
    AirDropWorld::setFocusFile(R"({"data": []})");
    if (setup == QLatin1String("vis off"))
        AirDropWorld::setVisibilityWord(QStringLiteral("Off"));
    else if (setup == QLatin1String("vis contacts"))
        AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    else if (setup == QLatin1String("vis everyone lower"))
        AirDropWorld::setVisibilityWord(QStringLiteral("everyone"));
    else if (setup == QLatin1String("wifi absent"))
        m_doubles->wifi.present = false;
    else if (setup == QLatin1String("wifi off"))
        m_doubles->wifi.on = false;
    else if (setup == QLatin1String("bt absent"))
        bluetooth = std::nullopt;
    else if (setup == QLatin1String("bt off"))
        bluetooth = false;
    else if (setup == QLatin1String("fw block"))
        AirDropWorld::setBlockAll(true);
    else if (setup == QLatin1String("hot on"))
        AirDropWorld::setInternetSharing(true);
    else if (setup == QLatin1String("hot lower"))
        UserDefaults(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat"))
            .set(QStringLiteral("NAT"), QVariantMap { { QStringLiteral("enabled"), qint64(1) } });
    else if (setup == QLatin1String("focus on"))
        AirDropWorld::setFocusFile(R"({"data": [{"storeAssertionRecords": [{"assertionDetails": {}}]}]})");
    else if (setup == QLatin1String("focus broken"))
        AirDropWorld::setFocusFile(R"({"data": {}})");

    const ScanResult result = AirDropState::scan(bluetooth);
    QCOMPARE(ids(result), order);
    for (const Check &c : result.checks) {
        if (c.id == id) {
            QCOMPARE(c.level, level);
            QCOMPARE(c.detail, detail);
        } else {
            // The other rows are not affected.
            QCOMPARE(c.level, Level::ok);
        }
    }
}

// Block-all and sharing are both switched on first, so a scan that still managed to read them
// would report bad and warn. With neither tool able to start, the firewall row must be unknown and
// the sharing row ok.
void TestAirDropScan::toolsCannotStart()
{
    AirDropWorld::setBlockAll(true);
    AirDropWorld::setInternetSharing(true);
    ToolTable::setForTesting(QStringLiteral("/usr/bin/defaults"), QStringLiteral("/nonexistent/defaults"));
    ToolTable::setForTesting(QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"),
        QStringLiteral("/nonexistent/socketfilterfw"));
    const ScanResult result = AirDropState::scan(true);
    QCOMPARE(ids(result), order);
    QCOMPARE(result.vis, Visibility::contacts);
    // This is what separates a tool that cannot start from a missing key: both give contacts, but
    // in untouchedSystem the value is not known.
    QVERIFY(result.known);
    QCOMPARE(rowOf(result, QStringLiteral("vis")).level, Level::warn);
    QCOMPARE(rowOf(result, QStringLiteral("fw")).level, Level::unknown);
    QCOMPARE(rowOf(result, QStringLiteral("fw")).detail, QStringLiteral("Unknown."));
    QCOMPARE(rowOf(result, QStringLiteral("hot")).level, Level::ok);
}

void TestAirDropScan::focusFileFollowsTheAccountHome()
{
    // The Focus file is found through the account's home, not HOME.
    QTemporaryDir account;
    // From here the account's home and the test home are two different folders, so it shows which
    // one the scan reads.
    Home::setAccountHomeForTesting(account.path());
    // A decoy with an active Focus record in the test home. Were the scan to read it, the row
    // would warn; unknown proves that it looked in the still empty account folder.
    AirDropWorld::writeFile(m_home->file(QStringLiteral("Library/DoNotDisturb/DB/Assertions.json")),
        R"({"data": [{"storeAssertionRecords": [1]}]})");
    QCOMPARE(rowOf(AirDropState::scan(true), QStringLiteral("focus")).level, Level::unknown);
    // The same content, now written where the account's home points, turns the row to warn.
    AirDropWorld::setFocusFile(R"({"data": [{"storeAssertionRecords": [1]}]})");
    QCOMPARE(rowOf(AirDropState::scan(true), QStringLiteral("focus")).level, Level::warn);
    Home::setAccountHomeForTesting(m_home->path());
}

void TestAirDropScan::hostileFocusFileIsUnknown_data()
{
    // Must come first: it declares the "kind" column that the extra row below fills.
    HostileFiles::addRows();
    // The content by itself says Focus is off, so an ok row would mean that the oversized file had
    // been read after all.
    QTest::newRow("Focus off, padded past the cap") << QStringLiteral("padded");
}

void TestAirDropScan::hostileFocusFileIsUnknown()
{
    QFETCH(QString, kind);
    AirDropWorld::setVisibilityWord(QStringLiteral("Everyone"));
    const QString focus = Home::account() + QStringLiteral("/Library/DoNotDisturb/DB/Assertions.json");
    // The helpers make only the entry itself, so its parent folders have to exist beforehand.
    QVERIFY(QDir().mkpath(QFileInfo(focus).path()));
    if (kind == QLatin1String("padded"))
        QVERIFY(HostileFiles::makePadded(focus, R"({"data": []})"));
    else
        QVERIFY(HostileFiles::make(kind, focus));
    // Copied, not bound to a reference, because the scan result is a temporary that is gone after
    // this statement.
    const Check focusRow = rowOf(AirDropState::scan(true), QStringLiteral("focus"));
    QCOMPARE(focusRow.level, Level::unknown);
    QCOMPARE(focusRow.detail, QStringLiteral("Can't check (macOS requires Full Disk Access to read this)."));
}

void TestAirDropScan::russianTexts()
{
    // Set before the scan, since the rows carry finished texts: switching afterwards would not
    // translate them.
    L::setForTesting(true);
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    AirDropWorld::setInternetSharing(true);
    m_doubles->wifi.present = false;
    // nullopt stands for a Bluetooth state that could not be determined and selects the "allow
    // Bluetooth" text.
    const ScanResult result = AirDropState::scan(std::nullopt);
    QCOMPARE(rowOf(result, QStringLiteral("vis")).title, QStringLiteral("Видимость AirDrop"));
    QCOMPARE(rowOf(result, QStringLiteral("vis")).detail,
        QStringLiteral("«Только контакты». Телефон друга без вас в контактах Мак не увидит."));
    QCOMPARE(rowOf(result, QStringLiteral("wifi")).detail, QStringLiteral("Адаптер не найден."));
    QCOMPARE(rowOf(result, QStringLiteral("bt")).detail,
        QStringLiteral("Не удалось определить: разрешите Bluetooth в Настройках → Конфиденциальность."));
    QCOMPARE(rowOf(result, QStringLiteral("fw")).title, QStringLiteral("Брандмауэр"));
    QCOMPARE(rowOf(result, QStringLiteral("hot")).title, QStringLiteral("Общий доступ к интернету"));
    QCOMPARE(rowOf(result, QStringLiteral("hot")).detail,
        QStringLiteral("Раздача интернета включена — занимает Wi-Fi и мешает AirDrop."));
    QCOMPARE(rowOf(result, QStringLiteral("focus")).title, QStringLiteral("Фокус / «Не беспокоить»"));
}

// Runs under a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAirDropScan)
#include "tst_airdropscan.moc"
