/*
 * Checks a reader of a small JSON look file at several depths: turning bytes into an optional
 * record, deriving a theme and a hue from it, reading the file the environment names, and watching
 * that file. The tests share one temporary account home, and a setup step before each run deletes
 * the file and points VL_LOOK_FILE at it again. A watch passes on a record when it differs from
 * the last one passed, not whenever the file is saved. Later changes arrive while the event loop
 * runs, so the watch tests wait with qWait or QTRY_COMPARE.
 */
#include "Velmora/look/LookBridge.h"
#include "Velmora/look/LookChoice.h"
#include "platform/Home.h"
#include "platform/Workspace.h"
#include "support/JsonEdit.h"
#include "support/ServiceDoubles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class TestLookBridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void path();
    void parseTheLiveLooksFile();
    void parse_data();
    void parse();
    void shownTheme_data();
    void shownTheme();
    void accentHue_data();
    void accentHue();
    void read();

    void watchPassesTheFirstLookAtOnce();
    void watchFollowsRealChangesOnly();
    void watchChecksOnItsTimerWithoutFolderEvents();
    void watchEndsWithItsTimer();

    void openPanel();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_file;
};

namespace {

// Holds the five keys a record cannot do without, each with a value other than the record's
// default. The tests change or remove one or two keys at a time.
const QByteArray base = R"({"style":"aurora","hue":0.5,"glass":0.25,"tint":0.75,"theme":"dark"})";

// Replaces the file whole, as the suite's apps write it.
void write(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and renames it over the target on commit, so a watcher
    // cannot read half a look. A failed QVERIFY leaves this helper alone: the calling test is
    // marked failed but goes on.
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

VLLookBridgeChoice choice(const QString &theme, std::optional<QString> accent = {}, std::optional<QString> bg = {})
{
    VLLookBridgeChoice c;
    c.theme = theme;
    c.accent = std::move(accent);
    c.bg = std::move(bg);
    return c;
}

} // namespace

void TestLookBridge::initTestCase()
{
    // The bridge has no rule for test processes: this test names its own file in any case.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    Home::setAccountHomeForTesting(m_home->path());
}

// Runs before each test function and again before each data row. The environment belongs to the
// whole process and some tests change it, so the variable is set anew; the file is removed so that
// no test starts with the look of the one before.
void TestLookBridge::init()
{
    QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/.config/orlin")));
    m_file = m_home->path() + QStringLiteral("/.config/orlin/look.json");
    QFile::remove(m_file);
    qputenv("VL_LOOK_FILE", m_file.toUtf8());
}

void TestLookBridge::cleanup()
{
    // Cleanup runs even when a test stops at a failed check. openPanel hands over the address of a
    // local object, which would dangle after that test without this reset.
    Workspace::setForTesting(nullptr);
}

void TestLookBridge::defaults()
{
    const VLLookBridgeChoice c;
    QCOMPARE(c.style, QStringLiteral("violet"));
    QCOMPARE(c.hue, 0.72);
    QCOMPARE(c.glass, 0.0);
    QCOMPARE(c.tint, 0.0);
    QCOMPARE(c.theme, QStringLiteral("system"));
    QCOMPARE(c.radius, 1.0);
    QCOMPARE(c.text, 1.0);
    QVERIFY(!c.accent && !c.bg);
    VLLookBridgeChoice other;
    other.hue = 0.72 + 1e-12; // exact comparison, numbers too
    QVERIFY(!(c == other));
}

void TestLookBridge::path()
{
    QCOMPARE(VLLookBridge::path(), m_file);
    qputenv("VL_LOOK_FILE", "relative/look.json");
    QCOMPARE(VLLookBridge::path(), QStringLiteral("relative/look.json")); // unchanged
    // A variable set to nothing is not the same as an unset one: the first gives an empty path,
    // the second falls back to the file under the account home.
    qputenv("VL_LOOK_FILE", "");
    QCOMPARE(VLLookBridge::path(), QString());
    qunsetenv("VL_LOOK_FILE");
    QCOMPARE(VLLookBridge::path(), m_home->path() + QStringLiteral("/.config/orlin/look.json"));
    qputenv("VL_LOOK_FILE", m_file.toUtf8());
}

// Ties the reader to the writer: what VLLookChoice puts out must be readable by the bridge. The
// constructor takes text (1.2) before radius (1.4), and the two differ so that a swap would show
// in the checks below.
void TestLookBridge::parseTheLiveLooksFile()
{
    // All seventeen keys, as the live look writes them.
    const VLLookChoice full(QStringLiteral("aurora"), 0.3, 0.4, 0.6, QStringLiteral("auto"), 1.2, 0.5, 1.4, 0.9,
        QStringLiteral("#FF00FF"), QStringLiteral("#101820"), QStringLiteral("#EEEEEE"), QStringLiteral("dunes.png"),
        QStringLiteral("rounded"), QStringLiteral("dots"), 12.0, 0.4);
    const auto json = full.toJson();
    QVERIFY(json);
    QCOMPARE(json->size(), 17);
    const auto got = VLLookBridge::parse(QJsonDocument(*json).toJson());
    QVERIFY(got);
    QCOMPARE(got->style, QStringLiteral("aurora"));
    QCOMPARE(got->hue, 0.3);
    QCOMPARE(got->glass, 0.4);
    QCOMPARE(got->tint, 0.6);
    QCOMPARE(got->theme, QStringLiteral("auto"));
    QCOMPARE(got->radius, 1.4);
    QCOMPARE(got->text, 1.2);
    QCOMPARE(got->accent, QStringLiteral("#FF00FF"));
    QCOMPARE(got->bg, QStringLiteral("#101820"));
}

void TestLookBridge::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("text");
    QTest::addColumn<QString>("accent"); // empty: absent
    QTest::addColumn<QString>("bg");

    QTest::newRow("the five required") << base << true << 1.0 << 1.0 << ""
                                       << "";
    // Both ends belong to the range: hue 0 and tint 1 are accepted, while hue 1.5 and glass -0.01
    // further down cost the whole record.
    QTest::newRow("ends of the ranges") << withKey(withKey(base, "hue", 0), "tint", 1) << true << 1.0 << 1.0 << ""
                                        << "";
    QTest::newRow("no tint") << withKey(base, "tint", QJsonValue::Undefined) << false << 0.0 << 0.0 << ""
                             << "";
    QTest::newRow("hue 1.5") << withKey(base, "hue", 1.5) << false << 0.0 << 0.0 << ""
                             << "";
    QTest::newRow("glass below 0") << withKey(base, "glass", -0.01) << false << 0.0 << 0.0 << ""
                                   << "";
    QTest::newRow("hue as text") << withKey(base, "hue", "0.5") << false << 0.0 << 0.0 << ""
                                 << "";
    QTest::newRow("tint as a Boolean") << withKey(base, "tint", true) << false << 0.0 << 0.0 << ""
                                       << "";
    QTest::newRow("theme dim") << withKey(base, "theme", "dim") << false << 0.0 << 0.0 << ""
                               << "";
    QTest::newRow("style a number") << withKey(base, "style", 3) << false << 0.0 << 0.0 << ""
                                    << "";
    QTest::newRow("no style") << withKey(base, "style", QJsonValue::Undefined) << false << 0.0 << 0.0 << ""
                              << "";
    QTest::newRow("not JSON") << QByteArray("{\"style\":") << false << 0.0 << 0.0 << ""
                              << "";
    QTest::newRow("an array") << QByteArray("[1,2]") << false << 0.0 << 0.0 << ""
                              << "";
    QTest::newRow("empty") << QByteArray() << false << 0.0 << 0.0 << ""
                           << "";
    QTest::newRow("radius and text") << withKey(withKey(base, "radius", 1.5), "text", 0.9) << true << 1.5 << 0.9 << ""
                                     << "";
    // Optional keys are treated more gently than required ones. A radius of the wrong type is
    // dropped, the default 1.0 stays and the record still parses.
    QTest::newRow("radius as text") << withKey(base, "radius", "1.5") << true << 1.0 << 1.0 << ""
                                    << "";
    // No limits apply to these two, so 40 and -2 come out as they went in; code that uses the
    // record has to cope with them.
    QTest::newRow("radius out of any range")
        << withKey(withKey(base, "radius", 40), "text", -2) << true << 40.0 << -2.0 << ""
        << "";
    QTest::newRow("density 5, which the live look refuses") << withKey(base, "density", 5) << true << 1.0 << 1.0 << ""
                                                            << "";
    QTest::newRow("other keys of any kind")
        << withKey(withKey(base, "image", 7), "contrast", "high") << true << 1.0 << 1.0 << ""
        << "";
    QTest::newRow("colours") << withKey(withKey(base, "accent", "#8C6BFF"), "bg", "#0a0a0a") << true << 1.0 << 1.0
                             << "#8C6BFF"
                             << "#0a0a0a";
    QTest::newRow("accent without #") << withKey(base, "accent", "8C6BFF0") << true << 1.0 << 1.0 << ""
                                      << "";
    QTest::newRow("accent not base 16") << withKey(base, "accent", "#8C6BFG") << true << 1.0 << 1.0 << ""
                                        << "";
    QTest::newRow("accent too short") << withKey(base, "accent", "#FFF") << true << 1.0 << 1.0 << ""
                                      << "";
    QTest::newRow("accent signed") << withKey(base, "accent", "#-00001") << true << 1.0 << 1.0 << "#-00001"
                                   << "";
    QTest::newRow("bg a number") << withKey(base, "bg", 255) << true << 1.0 << 1.0 << ""
                                 << "";
}

void TestLookBridge::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parses);
    QFETCH(double, radius);
    QFETCH(double, text);
    QFETCH(QString, accent);
    QFETCH(QString, bg);
    const auto got = VLLookBridge::parse(bytes);
    QCOMPARE(bool(got), parses);
    if (!got)
        return;
    QCOMPARE(got->radius, radius);
    QCOMPARE(got->text, text);
    QCOMPARE(got->accent.value_or(QString()), accent);
    QCOMPARE(got->bg.value_or(QString()), bg);
    // The rest of the record stands whatever became of the colours.
    QCOMPARE(got->style, QStringLiteral("aurora"));
    QCOMPARE(got->theme, QStringLiteral("dark"));
}

// The rows fix an order of precedence. A usable bg decides first by its brightness, whatever the
// theme says; then auto goes by the time of day; system, light and dark come back as they are.
void TestLookBridge::shownTheme_data()
{
    QTest::addColumn<VLLookBridgeChoice>("look");
    QTest::addColumn<QTime>("at");
    QTest::addColumn<QString>("shown");
    const QTime noon(12, 0);
    QTest::newRow("black bg over light") << choice("light", {}, "#000000") << noon << "dark";
    QTest::newRow("white bg over dark") << choice("dark", {}, "#FFFFFF") << noon << "light";
    // The border between dark and light lies between these neighbours: 0x75 is 117 and 0x76 is
    // 118. In both rows the theme says the opposite, so the answer must come from bg.
    QTest::newRow("grey 117 is dark") << choice("light", {}, "#757575") << noon << "dark";
    QTest::newRow("grey 118 is light") << choice("dark", {}, "#767676") << noon << "light";
    QTest::newRow("bg over auto at night") << choice("auto", {}, "#FFFFFF") << QTime(23, 0) << "light";
    // Day runs from 7:00 inclusive to 20:00 exclusive. The four rows stand on either side of both
    // borders, so an off-by-one comparison fails one of them.
    QTest::newRow("auto at 7:00") << choice("auto") << QTime(7, 0) << "light";
    QTest::newRow("auto at 19:59") << choice("auto") << QTime(19, 59) << "light";
    QTest::newRow("auto at 20:00") << choice("auto") << QTime(20, 0) << "dark";
    QTest::newRow("auto at 6:59") << choice("auto") << QTime(6, 59) << "dark";
    QTest::newRow("system") << choice("system") << noon << "system";
    QTest::newRow("light") << choice("light") << QTime(23, 0) << "light";
    QTest::newRow("dark") << choice("dark") << noon << "dark";
    QTest::newRow("unusable bg") << choice("light", {}, "#7575") << noon << "light";
    QTest::newRow("bg without # but six digits") << choice("light", {}, "x000000") << noon << "dark";
}

void TestLookBridge::shownTheme()
{
    QFETCH(VLLookBridgeChoice, look);
    QFETCH(QTime, at);
    QFETCH(QString, shown);
    QCOMPARE(look.shownTheme(QDateTime(QDate(2026, 12, 17), at)), shown);
}

// Hue is a fraction of a full turn, from 0 up to but not including 1. An accent that is absent or
// unusable gives no hue at all, which keeps it apart from red, whose hue is 0.
void TestLookBridge::accentHue_data()
{
    QTest::addColumn<std::optional<QString>>("accent");
    QTest::addColumn<std::optional<double>>("hue");
    QTest::newRow("red") << std::optional<QString>("#FF0000") << std::optional<double>(0);
    QTest::newRow("green") << std::optional<QString>("#00FF00") << std::optional<double>(1.0 / 3);
    QTest::newRow("blue") << std::optional<QString>("#0000FF") << std::optional<double>(2.0 / 3);
    QTest::newRow("magenta") << std::optional<QString>("#FF00FF") << std::optional<double>(5.0 / 6);
    QTest::newRow("yellow") << std::optional<QString>("#FFFF00") << std::optional<double>(1.0 / 6);
    QTest::newRow("cyan") << std::optional<QString>("#00FFFF") << std::optional<double>(0.5);
    // With red the largest part, the hue is (green - blue) / (max - min) / 6: (128 - 0) / 255 / 6
    // is about 0.084. For #FF0080 the same sum gives -0.084, and adding a full turn makes it about
    // 0.916.
    QTest::newRow("orange") << std::optional<QString>("#FF8000") << std::optional<double>(128.0 / 255 / 6);
    QTest::newRow("rose, just below red")
        << std::optional<QString>("#FF0080") << std::optional<double>(1 - 128.0 / 255 / 6);
    // In a grey the largest and smallest parts are equal, so there is no spread to divide by; the
    // expected answer is 0, not an absent hue.
    QTest::newRow("grey") << std::optional<QString>("#808080") << std::optional<double>(0);
    QTest::newRow("black") << std::optional<QString>("#000000") << std::optional<double>(0);
    QTest::newRow("none") << std::optional<QString>() << std::optional<double>();
    QTest::newRow("not base 16") << std::optional<QString>("#GG0000") << std::optional<double>();
    QTest::newRow("too long") << std::optional<QString>("#FF00000") << std::optional<double>();
}

void TestLookBridge::accentHue()
{
    QFETCH(std::optional<QString>, accent);
    QFETCH(std::optional<double>, hue);
    const auto got = choice("system", accent).accentHue();
    QCOMPARE(bool(got), bool(hue));
    if (hue) {
        QVERIFY2(qAbs(*got - *hue) < 1e-12, qPrintable(QString::number(*got, 'g', 17)));
        QVERIFY(*got >= 0 && *got < 1);
    }
}

void TestLookBridge::read()
{
    QVERIFY(!VLLookBridge::read()); // no file
    write(m_file, withKey(base, "radius", 2));
    const auto got = VLLookBridge::read();
    QVERIFY(got);
    QCOMPARE(got->radius, 2.0);
    write(m_file, "not json");
    QVERIFY(!VLLookBridge::read());
    QFile::remove(m_file);
    QVERIFY(QDir().mkdir(m_file)); // a folder where the file should be
    QVERIFY(!VLLookBridge::read());
    // init() clears the path with QFile::remove, which does not delete a folder; left here, it
    // would stop later tests from writing their file.
    QVERIFY(QDir().rmdir(m_file));
}

void TestLookBridge::watchPassesTheFirstLookAtOnce()
{
    write(m_file, base);
    QObject owner;
    QList<VLLookBridgeChoice> seen;
    // The callback holds seen by reference, so the watch must end with this function. It does,
    // because the timer is a child of owner and owner is destroyed on return.
    QTimer *timer = VLLookBridge::watch(&owner, [&](const VLLookBridgeChoice &c) { seen << c; });
    QCOMPARE(seen.size(), 1); // before watch returned
    QCOMPARE(seen.first(), *VLLookBridge::parse(base));
    QVERIFY(timer);
    QCOMPARE(timer->parent(), &owner);
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(timer->interval(), 60 * 1000);

    // Without a readable file nothing is passed on until one appears.
    QFile::remove(m_file);
    QList<VLLookBridgeChoice> later;
    VLLookBridge::watch(&owner, [&](const VLLookBridgeChoice &c) { later << c; });
    QCOMPARE(later.size(), 0);
    write(m_file, base);
    // QTRY_COMPARE waits up to five seconds by default, well under the timer's minute, so the look
    // has to arrive through a folder event.
    QTRY_COMPARE(later.size(), 1);
}

void TestLookBridge::watchFollowsRealChangesOnly()
{
    write(m_file, base);
    QObject owner;
    QList<VLLookBridgeChoice> seen;
    VLLookBridge::watch(&owner, [&](const VLLookBridgeChoice &c) { seen << c; });
    QCOMPARE(seen.size(), 1);

    write(m_file, base); // the same content again
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1);

    // Changes are judged on the parsed record, not on the bytes: density is not part of it, so the
    // new record equals the old one.
    write(m_file, withKey(base, "density", 3)); // a key the bridge does not take
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1);

    write(m_file, "{ broken"); // skipped: the last good look stays
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1);

    write(m_file, withKey(base, "radius", 1.5));
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.last().radius, 1.5);
    // One save can raise more than one folder event, for the temporary file and for the rename.
    // Later checks must find the record equal to the one already passed on.
    QTest::qWait(200);
    QCOMPARE(seen.size(), 2); // once

    // A sibling file in the same folder changes nothing.
    write(m_home->path() + QStringLiteral("/.config/orlin/look-presets.json"), "[]");
    QTest::qWait(200);
    QCOMPARE(seen.size(), 2);
}

void TestLookBridge::watchChecksOnItsTimerWithoutFolderEvents()
{
    // The file's folder does not exist yet, so there is no folder watch: only the timer checks.
    const QString folder = m_home->path() + QStringLiteral("/later");
    const QString file = folder + QStringLiteral("/look.json");
    qputenv("VL_LOOK_FILE", file.toUtf8());
    QObject owner;
    QList<VLLookBridgeChoice> seen;
    QTimer *timer = VLLookBridge::watch(&owner, [&](const VLLookBridgeChoice &c) { seen << c; });
    QCOMPARE(seen.size(), 0);
    QVERIFY(QDir().mkpath(folder));
    write(file, withKey(base, "radius", 1.5));
    QTest::qWait(300);
    QCOMPARE(seen.size(), 0); // nothing tells the watch yet
    // Setting the interval of a running timer restarts it with the new value, so the first check
    // comes about 50 ms from here, not at the end of the minute.
    timer->setInterval(50); // the minute, shortened
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen.first().radius, 1.5);
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1); // later firings find the same look
}

void TestLookBridge::watchEndsWithItsTimer()
{
    write(m_file, base);
    QObject owner;
    int calls = 0;
    QTimer *timer = VLLookBridge::watch(&owner, [&](const VLLookBridgeChoice &) { ++calls; });
    QCOMPARE(calls, 1);

    timer->stop(); // paused: folder events check nothing
    write(m_file, withKey(base, "radius", 1.5));
    QTest::qWait(300);
    QCOMPARE(calls, 1);

    timer->start(); // going again, the next check finds the change
    // No event loop runs between start() and this write, so the check sees 1.25 and the 1.5
    // written during the pause is never passed on: two calls, not three.
    write(m_file, withKey(base, "radius", 1.25));
    QTRY_COMPARE(calls, 2);

    delete timer; // ended, folder watch and all
    write(m_file, withKey(base, "radius", 2));
    QTest::qWait(300);
    QCOMPARE(calls, 2);
}

void TestLookBridge::openPanel()
{
    FakeWorkspace workspace;
    Workspace::setForTesting(&workspace);
    const QString app = m_home->path() + QStringLiteral("/Applications/Весса.app");

    // Without the app in the workspace's installed list the call fails, and the two lists show
    // that nothing else was opened in its place, neither a path nor a URL.
    QVERIFY(!VLLookBridge::openPanel());
    QVERIFY(workspace.paths.isEmpty());
    QVERIFY(workspace.urls.isEmpty());

    workspace.installed << app;
    QVERIFY(VLLookBridge::openPanel());
    QCOMPARE(workspace.paths, QStringList { app });
}

QTEST_GUILESS_MAIN(TestLookBridge)
#include "tst_lookbridge.moc"
