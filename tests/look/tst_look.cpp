/*
 * Checks a settings object against a real defaults store in a fresh home, mostly through three
 * effects of a set: the key it writes, the `changed` signal it emits and the apply callback it
 * runs. A test builds a fixture, puts values into its store if it needs them there, calls
 * `make()`, and then reads fields, store and counters side by side. Batches hold back the callback
 * but neither the writes nor the signals. The clock is static state shared by all looks, so a test
 * that replaces it must do so before building its look, and `cleanup()` puts it back. The program
 * runs without a GUI application, and one of the tests depends on that.
 */
#include "Velmora/look/Look.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppearance.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A look on a defaults store of its own in a fresh home, counting its applies.
struct LookFixture {
    // Members are built from top to bottom and destroyed in reverse: the home exists before the
    // store is opened, and the look goes away before the store it was given.
    TestHome home;
    UserDefaults defaults { QStringLiteral("test.look") };
    std::unique_ptr<Look> look;
    int applies = 0;

    // The callback holds a pointer to this fixture, so the fixture must stay where it is while the
    // look lives. A second call replaces the look, and references returned earlier then dangle.
    Look &make(const QString &prefix = QStringLiteral("look."))
    {
        look = std::make_unique<Look>(defaults, prefix);
        look->setOnApply([this] { ++applies; });
        return *look;
    }
};

class TestLook : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, also when a check failed. Some
    // tests install a clock that refers to a local variable, which must not be called once that
    // test has returned.
    void cleanup() { Look::setClockForTesting({}); }

    void emptyDefaultsGiveTheDefaultLook();
    void storedValuesAreRead_data();
    void storedValuesAreRead();
    void everyFieldHasItsKey();
    void settingAnEqualValueStillWritesNotifiesAndApplies_data();
    void settingAnEqualValueStillWritesNotifiesAndApplies();
    void absentOptionalRemovesItsKey();
    void togetherWritesTheFlagAndAppliesNothing();
    void propertyWritesRunTheAfterSetStep();
    void aBatchAppliesOnceAtItsEnd();
    void nestedBatchesApplyOnce();
    void aBatchLeftEarlyStillClearsTheHold();
    void constructionNeitherAppliesNorWrites();
    void aHugeStoredTintBuildsAtOnce();
    void withoutAGuiApplicationTheAppearanceIsLeftAlone();
    void dayRule_data();
    void dayRule();
    void tickDaylightAppliesOnlyOnAChangeUnderAuto();
};

// With nothing stored, each field falls back to its built-in value. The optional ones are absent
// rather than empty, and only `together` starts as true among the flags read here.
void TestLook::emptyDefaultsGiveTheDefaultLook()
{
    LookFixture f;
    Look &look = f.make();
    QCOMPARE(look.style(), QStringLiteral("violet"));
    QCOMPARE(look.hue(), 0.72);
    QCOMPARE(look.glass(), 0.0);
    QCOMPARE(look.tint(), 0.0);
    QCOMPARE(look.theme(), QStringLiteral("system"));
    QCOMPARE(look.textScale(), 1.0);
    QCOMPARE(look.contrast(), 0.0);
    QCOMPARE(look.radiusScale(), 1.0);
    QCOMPARE(look.density(), 1.0);
    QVERIFY(!look.ownAccent());
    QVERIFY(!look.ownBg());
    QVERIFY(!look.ownInk());
    QVERIFY(!look.image());
    QVERIFY(!look.hasPicture());
    QVERIFY(look.backdrop().isNull());
    QCOMPARE(look.imageBlur(), 0.0);
    QCOMPARE(look.imageVeil(), 0.5);
    QCOMPARE(look.fontID(), QStringLiteral("system"));
    QCOMPARE(look.working(), QStringLiteral("dots"));
    QVERIFY(look.together());
    QCOMPARE(look.prefix(), QStringLiteral("look."));
}

void TestLook::storedValuesAreRead_data()
{
    // `key` is the word stored after the prefix and `property` the Qt property name. They are
    // separate columns because they differ for some fields, such as `text` and `textScale` or
    // `font` and `fontID`.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("text style") << "style" << QVariant(QStringLiteral("ocean")) << QByteArray("style")
                                << QVariant(QStringLiteral("ocean"));
    // A value of the wrong type counts as not stored, so the default comes back: violet here, and
    // 0.72 for a text or a bool under `hue`. Text is not parsed, even when it spells a number.
    QTest::newRow("number under style") << "style" << QVariant(3.0) << QByteArray("style")
                                        << QVariant(QStringLiteral("violet"));
    QTest::newRow("real hue") << "hue" << QVariant(0.3) << QByteArray("hue") << QVariant(0.3);
    QTest::newRow("text under hue") << "hue" << QVariant(QStringLiteral("0.3")) << QByteArray("hue") << QVariant(0.72);
    QTest::newRow("bool under hue") << "hue" << QVariant(true) << QByteArray("hue") << QVariant(0.72);
    // Integers are accepted where a real number is wanted, so a stored 1 reads as 1.0.
    QTest::newRow("integer glass") << "glass" << QVariant(qint64(1)) << QByteArray("glass") << QVariant(1.0);
    // Levels out of their range are taken into it as they are read.
    QTest::newRow("tint above one") << "tint" << QVariant(1000.0) << QByteArray("tint") << QVariant(1.0);
    QTest::newRow("negative glass") << "glass" << QVariant(qint64(-3)) << QByteArray("glass") << QVariant(0.0);
    QTest::newRow("contrast above one") << "contrast" << QVariant(7.5) << QByteArray("contrast") << QVariant(1.0);
    QTest::newRow("text scale under text") << "text" << QVariant(1.2) << QByteArray("textScale") << QVariant(1.2);
    QTest::newRow("radius") << "radius" << QVariant(1.5) << QByteArray("radiusScale") << QVariant(1.5);
    QTest::newRow("veil") << "imageVeil" << QVariant(0.2) << QByteArray("imageVeil") << QVariant(0.2);
    QTest::newRow("font") << "font" << QVariant(QStringLiteral("mono")) << QByteArray("fontID")
                          << QVariant(QStringLiteral("mono"));
    QTest::newRow("working") << "working" << QVariant(QStringLiteral("arc")) << QByteArray("working")
                             << QVariant(QStringLiteral("arc"));
    QTest::newRow("together off") << "together" << QVariant(false) << QByteArray("together") << QVariant(false);
    // The conversion goes one way: an integer 0 is good as a flag, while a bool is refused as a
    // number above. A text is no flag either, so "no" leaves the default, true.
    QTest::newRow("together as 0") << "together" << QVariant(qint64(0)) << QByteArray("together") << QVariant(false);
    QTest::newRow("text under together") << "together" << QVariant(QStringLiteral("no")) << QByteArray("together")
                                         << QVariant(true);
    QTest::newRow("own accent") << "ownAccent" << QVariant(QStringLiteral("#FF0000")) << QByteArray("ownAccent")
                                << QVariant(QStringLiteral("#FF0000"));
    QTest::newRow("empty image text is kept")
        << "image" << QVariant(QString("")) << QByteArray("image") << QVariant(QString(""));
    // An invalid QVariant in the last column stands for an absent optional. This differs from the
    // row before, where an empty text is a present value.
    QTest::newRow("number under image") << "image" << QVariant(2.0) << QByteArray("image") << QVariant();
}

void TestLook::storedValuesAreRead()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    LookFixture f;
    // The value has to be in the store before `make()`, because the look is expected to hold it as
    // soon as it is built.
    f.defaults.set(QStringLiteral("look.") + key, stored);
    Look &look = f.make();
    const QVariant got = look.property(property.constData());
    if (!expected.isValid()) {
        QVERIFY(!got.isValid());
        return;
    }
    // Compared as doubles, QCOMPARE allows a tiny relative difference. For an expected 0.0 that
    // leaves no room: only an exact zero passes, as in the row for negative glass.
    if (expected.metaType().id() == QMetaType::Double)
        QCOMPARE(got.toDouble(), expected.toDouble());
    else
        QCOMPARE(got, expected);
}

void TestLook::everyFieldHasItsKey()
{
    // The order must be that of the `Look::Field` values, since the loop casts the index to a
    // field. A new field needs its word at the same position here, and the size check keeps
    // `at(i)` within the list.
    const QStringList expected { "style", "hue", "glass", "tint", "theme", "text", "contrast", "radius", "density",
        "together", "ownAccent", "ownBg", "ownInk", "image", "imageBlur", "imageVeil", "font", "working" };
    QCOMPARE(expected.size(), Look::fieldCount);
    for (int i = 0; i < Look::fieldCount; ++i)
        QCOMPARE(Look::keySuffix(Look::Field(i)), expected.at(i));

    // Every set writes under the prefix followed by its key word; the prefix is the look's own.
    LookFixture f;
    Look &look = f.make(QStringLiteral("other."));
    // Each value differs from the field's default, so a look reading the store later cannot show
    // it by falling back.
    look.setStyle(QStringLiteral("mint"));
    look.setHue(0.1);
    look.setGlass(0.2);
    look.setTint(0.3);
    look.setTheme(QStringLiteral("dark"));
    look.setTextScale(1.1);
    look.setContrast(0.4);
    look.setRadiusScale(1.2);
    look.setDensity(0.9);
    look.setTogether(false);
    look.setOwnAccent(QStringLiteral("#112233"));
    look.setOwnBg(QStringLiteral("#445566"));
    look.setOwnInk(QStringLiteral("#778899"));
    look.setImage(QStringLiteral("dune"));
    // The blur is no level from 0 to 1: 4 is stored as 4.0, where a tint of 1000 would be cut to
    // 1.
    look.setImageBlur(4);
    look.setImageVeil(0.3);
    look.setFontID(QStringLiteral("serif"));
    look.setWorking(QStringLiteral("wave"));

    UserDefaults &d = f.defaults;
    QCOMPARE(d.string("other.style"), QStringLiteral("mint"));
    QCOMPARE(d.number("other.hue"), 0.1);
    QCOMPARE(d.number("other.glass"), 0.2);
    QCOMPARE(d.number("other.tint"), 0.3);
    QCOMPARE(d.string("other.theme"), QStringLiteral("dark"));
    QCOMPARE(d.number("other.text"), 1.1);
    QCOMPARE(d.number("other.contrast"), 0.4);
    QCOMPARE(d.number("other.radius"), 1.2);
    QCOMPARE(d.number("other.density"), 0.9);
    QCOMPARE(d.boolean("other.together"), false);
    QCOMPARE(d.string("other.ownAccent"), QStringLiteral("#112233"));
    QCOMPARE(d.string("other.ownBg"), QStringLiteral("#445566"));
    QCOMPARE(d.string("other.ownInk"), QStringLiteral("#778899"));
    QCOMPARE(d.string("other.image"), QStringLiteral("dune"));
    QCOMPARE(d.number("other.imageBlur"), 4.0);
    QCOMPARE(d.number("other.imageVeil"), 0.3);
    QCOMPARE(d.string("other.font"), QStringLiteral("serif"));
    QCOMPARE(d.string("other.working"), QStringLiteral("wave"));
    QVERIFY(!d.contains("look.style"));

    // A second look on the same store starts with what the first wrote.
    Look again(f.defaults, QStringLiteral("other."));
    QCOMPARE(again.style(), QStringLiteral("mint"));
    QCOMPARE(again.textScale(), 1.1);
    QCOMPARE(again.ownBg(), QStringLiteral("#445566"));
    QCOMPARE(again.fontID(), QStringLiteral("serif"));
    QVERIFY(!again.together());
}

void TestLook::settingAnEqualValueStillWritesNotifiesAndApplies_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("key");
    // `together` has no row because setting it runs no apply; it has a test of its own below.
    QTest::newRow("style") << QByteArray("style") << "style";
    QTest::newRow("hue") << QByteArray("hue") << "hue";
    QTest::newRow("theme") << QByteArray("theme") << "theme";
    QTest::newRow("text scale") << QByteArray("textScale") << "text";
    QTest::newRow("density") << QByteArray("density") << "density";
    QTest::newRow("veil") << QByteArray("imageVeil") << "imageVeil";
    QTest::newRow("font") << QByteArray("fontID") << "font";
    QTest::newRow("working") << QByteArray("working") << "working";
}

// Writes back the value the look already shows, for example a density of 1.0, twice. The signals
// go 0, 1, 2 and so do the applies, so a setter that returned early on an equal value would fail
// here.
void TestLook::settingAnEqualValueStillWritesNotifiesAndApplies()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, key);
    LookFixture f;
    Look &look = f.make();
    // The default is only in memory so far, which means the key found later can only come from the
    // set.
    QVERIFY(!f.defaults.contains("look." + key));
    QSignalSpy spy(&look, &Look::changed);

    const QVariant same = look.property(property.constData());
    QVERIFY(look.setProperty(property.constData(), same));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.applies, 1);
    QCOMPARE(f.defaults.object("look." + key), same);

    look.setProperty(property.constData(), same);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f.applies, 2);
}

void TestLook::absentOptionalRemovesItsKey()
{
    LookFixture f;
    Look &look = f.make();
    look.setOwnBg(QStringLiteral("#102030"));
    QCOMPARE(f.defaults.string("look.ownBg"), QStringLiteral("#102030"));
    QCOMPARE(f.applies, 1);

    // Clearing is a change like any other: the key goes, and the apply count moves from 1 to 2.
    look.setOwnBg(std::nullopt);
    QVERIFY(!f.defaults.contains("look.ownBg"));
    QVERIFY(!look.ownBg());
    QCOMPARE(f.applies, 2);

    // An empty text is a value, not an absence.
    look.setImage(QString());
    QCOMPARE(f.defaults.string("look.image"), QString());
    // `hasPicture()` goes by whether a name is set, not by whether an image could be loaded for
    // it.
    QVERIFY(look.hasPicture());
    look.setImage(std::nullopt);
    QVERIFY(!f.defaults.contains("look.image"));
    QVERIFY(!look.hasPicture());
}

// This flag is stored and announced like the other fields but leaves the apply count at 0. Equal
// values are not skipped here either, so the second set brings the signals to 2.
void TestLook::togetherWritesTheFlagAndAppliesNothing()
{
    LookFixture f;
    Look &look = f.make();
    QSignalSpy spy(&look, &Look::changed);
    look.setTogether(false);
    QCOMPARE(f.defaults.boolean("look.together"), false);
    QCOMPARE(f.applies, 0);
    QCOMPARE(spy.count(), 1);
    look.setTogether(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f.applies, 0);
}

// Writing through the Qt property system must have the same effects as calling the setter: field,
// key and apply.
void TestLook::propertyWritesRunTheAfterSetStep()
{
    LookFixture f;
    Look &look = f.make();
    QVERIFY(look.setProperty("ownAccent", QStringLiteral("#AABBCC")));
    QCOMPARE(look.ownAccent(), QStringLiteral("#AABBCC"));
    QCOMPARE(f.defaults.string("look.ownAccent"), QStringLiteral("#AABBCC"));
    // An invalid QVariant is how an absent optional is written through a property. It empties the
    // field and removes the key, and that makes the second apply.
    QVERIFY(look.setProperty("ownAccent", QVariant()));
    QVERIFY(!look.ownAccent());
    QVERIFY(!f.defaults.contains("look.ownAccent"));
    QCOMPARE(f.applies, 2);
}

void TestLook::aBatchAppliesOnceAtItsEnd()
{
    LookFixture f;
    Look &look = f.make();
    QSignalSpy spy(&look, &Look::changed);
    {
        Look::Batch batch(look);
        QVERIFY(look.isHolding());
        look.setStyle(QStringLiteral("mint"));
        look.setGlass(0.4);
        look.setTheme(QStringLiteral("dark"));
        // A direct call is held back too, and is covered by the single apply at the end of the
        // batch.
        look.apply();
        QCOMPARE(f.applies, 0);
        // The keys are written as the fields are set, not when the batch ends.
        QCOMPARE(f.defaults.string("look.theme"), QStringLiteral("dark"));
    }
    QVERIFY(!look.isHolding());
    QCOMPARE(f.applies, 1);
    // One signal for each of the three sets, sent although the batch was holding. The explicit
    // `apply()` adds none.
    QCOMPARE(spy.count(), 3);
}

void TestLook::nestedBatchesApplyOnce()
{
    LookFixture f;
    Look &look = f.make();
    {
        Look::Batch outer(look);
        {
            Look::Batch inner(look);
            look.setHue(0.2);
        }
        // The end of the inner batch must not release the hold while the outer one is open. With a
        // plain on/off flag the hue of 0.2 would already have been applied here, and 0.3 would
        // have made a second apply.
        QVERIFY(look.isHolding());
        QCOMPARE(f.applies, 0);
        look.setHue(0.3);
    }
    QVERIFY(!look.isHolding());
    QCOMPARE(f.applies, 1);
}

void TestLook::aBatchLeftEarlyStillClearsTheHold()
{
    LookFixture f;
    Look &look = f.make();
    // Unwinding destroys the batch before the handler is entered, so the pending apply runs while
    // the exception is in flight. An apply callback that threw at that point would end the
    // program.
    try {
        Look::Batch batch(look);
        look.setTint(0.1);
        throw std::runtime_error("left early");
    } catch (const std::runtime_error &) { }
    QVERIFY(!look.isHolding());
    QCOMPARE(f.applies, 1);
    // With the hold gone, a single set applies at once again and the count goes from 1 to 2.
    look.setTint(0.2);
    QCOMPARE(f.applies, 2);
}

void TestLook::constructionNeitherAppliesNorWrites()
{
    LookFixture f;
    f.defaults.set("look.style", QStringLiteral("ocean"));
    int applies = 0;
    Look look(f.defaults, QStringLiteral("look."));
    look.setOnApply([&] { ++applies; });
    QCOMPARE(applies, 0);
    // The full key list shows that defaults such as the hue of 0.72 are not written back when a
    // look is built.
    QCOMPARE(f.defaults.dictionary().keys(), QStringList { "look.style" });
}

void TestLook::aHugeStoredTintBuildsAtOnce()
{
    // Building took seconds per palette with such a value, and setting it again as long; both
    // are a matter of milliseconds, even on a loaded machine.
    LookFixture f;
    f.defaults.set("look.tint", 1000.0);
    f.defaults.set("look.glass", 0.9);
    f.defaults.set("look.contrast", 1.0);
    QElapsedTimer clock;
    clock.start();
    Look &look = f.make();
    // Building and setting are timed together, since each of them has to cope with the value. The
    // high glass and contrast are stored as well, so the palettes are built with all three.
    look.setTint(1000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    // The limit has to reach the palette and not just the field: an uncut tint would show here as
    // more than 1.
    QVERIFY(look.palette(true).tintOn <= 1);
}

void TestLook::withoutAGuiApplicationTheAppearanceIsLeftAlone()
{
    LookFixture f;
    FakeAppearance appearance;
    Appearance::setForTesting(&appearance);
    Look &look = f.make();
    look.setTheme(QStringLiteral("dark"));
    // Taken back before the checks, because a failing check returns from the function at once and
    // would leave the static pointer aimed at a local that is gone.
    Appearance::setForTesting(nullptr);
    // The theme was applied as usual; only the step that reaches the system appearance is left
    // out.
    QCOMPARE(f.applies, 1);
    QVERIFY(appearance.calls.isEmpty());
}

void TestLook::dayRule_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<bool>("day");
    // Day runs from 07:00 up to but not including 20:00. The rows sit on both sides of each limit,
    // and midnight shows that the early hours count as night.
    QTest::newRow("06:59") << 6 << 59 << false;
    QTest::newRow("07:00") << 7 << 0 << true;
    QTest::newRow("12:00") << 12 << 0 << true;
    QTest::newRow("19:59") << 19 << 59 << true;
    QTest::newRow("20:00") << 20 << 0 << false;
    QTest::newRow("00:00") << 0 << 0 << false;
}

// Checks the rule twice: directly on the hour, and through a new look that takes its daylight from
// the replaced clock. That clock must therefore be in place before `make()`.
void TestLook::dayRule()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(bool, day);
    QCOMPARE(Look::isDaylightHour(hour), day);
    const QDateTime at(QDate(2024, 3, 1), QTime(hour, minute));
    Look::setClockForTesting([at] { return at; });
    LookFixture f;
    QCOMPARE(f.make().daylight(), day);
}

void TestLook::tickDaylightAppliesOnlyOnAChangeUnderAuto()
{
    QDateTime at(QDate(2024, 3, 1), QTime(19, 58));
    // Captured by reference, so that moving `at` moves the look's clock as well. The state changes
    // only when `tickDaylight()` is called.
    Look::setClockForTesting([&at] { return at; });
    LookFixture f;
    Look &look = f.make();
    look.setTheme(QStringLiteral("auto"));
    // Setting the theme has just applied once. The count is cleared and the spy created
    // afterwards, so both start from zero for the ticks.
    f.applies = 0;
    QSignalSpy spy(&look, &Look::changed);

    at = at.addSecs(60); // 19:59, still day
    look.tickDaylight();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.applies, 0);

    at = at.addSecs(60); // 20:00, night
    look.tickDaylight();
    QVERIFY(!look.daylight());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.applies, 1);

    // Under another theme the change is noted but nothing is applied.
    look.setTheme(QStringLiteral("light"));
    f.applies = 0;
    // Seven the next morning turns night into day, so this tick does meet a change. The new state
    // is kept, which `daylight()` shows, but the light theme does not depend on it.
    at = QDateTime(QDate(2024, 3, 2), QTime(7, 0));
    look.tickDaylight();
    QVERIFY(look.daylight());
    QCOMPARE(f.applies, 0);
}

// Creates an application object without GUI support, which the test on the untouched appearance
// relies on.
QTEST_GUILESS_MAIN(TestLook)
#include "tst_look.moc"
