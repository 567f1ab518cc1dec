/*
 * Checks what an apply brings about in a GUI application: the mode sent to the system appearance,
 * the shared palettes, and the loaded backdrop. It also checks how `configure()` combines an app's
 * own defaults, the stored keys and a look shared through a file. A fake appearance records the
 * calls, and both the shared file and the pictures live in the fixture's temporary home. The
 * palettes sit in one box for the whole process and are not reset between tests, so a test first
 * sets every value its comparison depends on.
 */
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppearance.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

struct ApplyFixture {
    TestHome home;
    UserDefaults defaults { QStringLiteral("test.look") };
    FakeAppearance appearance;
    std::unique_ptr<Look> look;
    int applies = 0;

    // Both settings are static and must be in place before a look is built or a shared look is
    // written; otherwise these would reach whatever path and appearance were set before.
    ApplyFixture()
    {
        VLEnvironmentLook::setPath(home.file(QStringLiteral(".config/orlin/look.json")));
        Appearance::setForTesting(&appearance);
    }
    // The body of a destructor runs before the members are destroyed, so the fake is withdrawn
    // while it still exists.
    ~ApplyFixture() { Appearance::setForTesting(nullptr); }
    Look &make()
    {
        look = std::make_unique<Look>(defaults, QStringLiteral("look."));
        look->setOnApply([this] { ++applies; });
        return *look;
    }
    // A picture named "sea" is looked up in this directory as `sea.png`.
    QString backgrounds() const { return home.file(QStringLiteral(".config/orlin/backgrounds")); }
};

// Uses an absolute tolerance for each channel. The relative one of QCOMPARE would reject a tiny
// rounding error against an expected 0.
static bool closeTo(const VLRGB &a, const VLRGB &b)
{
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9;
}

class TestLookApply : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Look::setClockForTesting({}); }

    void themeSetsTheAppearance_data();
    void themeSetsTheAppearance();
    void ownBackgroundDecidesTheTheme();
    void autoFollowsTheDaylightLastComputed();
    void constructionLeavesTheAppearanceAlone();
    void applyRebuildsThePalettesUnlessHeld();
    void aPictureRaisesTheGlassOfThePalettes_data();
    void aPictureRaisesTheGlassOfThePalettes();
    void configureSeedsAFirstLaunchFieldByField();
    void configureWithAStoredStyleOnlyPulls();
    void configureTakesAValidSharedLookAtOnce();
    void configureOfAnUnknownAppChangesNothing();
    void hsv_data();
    void hsv();
    void rgbPairOfCustomAndUnknownStyles();
    void backdropLoadsOnlyRealPictures();
};

void TestLookApply::themeSetsTheAppearance_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("scheme"); // -1 absent
    QTest::newRow("light") << "light" << int(Appearance::Light) << int(Look::ColorScheme::Light);
    QTest::newRow("dark") << "dark" << int(Appearance::Dark) << int(Look::ColorScheme::Dark);
    QTest::newRow("system") << "system" << int(Appearance::System) << -1;
    QTest::newRow("unknown word") << "" << int(Appearance::System) << -1;
}

void TestLookApply::themeSetsTheAppearance()
{
    QFETCH(QString, theme);
    QFETCH(int, mode);
    QFETCH(int, scheme);
    ApplyFixture f;
    Look &look = f.make();
    look.setTheme(theme);
    QCOMPARE(look.shownTheme(), theme);
    // The whole list is compared: one set sends one mode, and building the look has added none.
    QCOMPARE(f.appearance.calls, QList<Appearance::Mode> { Appearance::Mode(mode) });
    // The system theme forces no colour scheme, so the optional must be empty and not hold some
    // neutral value.
    if (scheme < 0)
        QVERIFY(!look.colorScheme());
    else
        QCOMPARE(look.colorScheme(), Look::ColorScheme(scheme));
}

// An own background overrules the chosen theme by its brightness: the dark #101418 wins over
// "light", and the pale #F4F4F0 over "dark". The appearance is sent the shown theme, not the
// chosen one.
void TestLookApply::ownBackgroundDecidesTheTheme()
{
    ApplyFixture f;
    Look &look = f.make();
    look.setTheme(QStringLiteral("light"));
    look.setOwnBg(QStringLiteral("#101418"));
    QCOMPARE(look.shownTheme(), QStringLiteral("dark"));
    QCOMPARE(f.appearance.calls.last(), Appearance::Dark);
    // The chosen theme is turned round first, so that the light result below can only come from
    // the background.
    look.setTheme(QStringLiteral("dark"));
    look.setOwnBg(QStringLiteral("#F4F4F0"));
    QCOMPARE(look.shownTheme(), QStringLiteral("light"));
    QCOMPARE(f.appearance.calls.last(), Appearance::Light);
}

void TestLookApply::autoFollowsTheDaylightLastComputed()
{
    QDateTime at(QDate(2024, 6, 1), QTime(21, 0));
    Look::setClockForTesting([&at] { return at; });
    ApplyFixture f;
    Look &look = f.make();
    look.setTheme(QStringLiteral("auto"));
    // At 21:00 it is night, so "auto" shows as dark. The look computed this from the clock
    // replaced before it was built.
    QCOMPARE(look.shownTheme(), QStringLiteral("dark"));
    QCOMPARE(f.appearance.calls.last(), Appearance::Dark);
    // The clock moves on, but the shown theme keeps the last computed state until the tick.
    at = QDateTime(QDate(2024, 6, 2), QTime(8, 0));
    QCOMPARE(look.shownTheme(), QStringLiteral("dark"));
    // The tick is what takes over the new hour: 08:00 is day, so it both changes the shown theme
    // and sends Light to the appearance.
    look.tickDaylight();
    QCOMPARE(look.shownTheme(), QStringLiteral("light"));
    QCOMPARE(f.appearance.calls.last(), Appearance::Light);
}

void TestLookApply::constructionLeavesTheAppearanceAlone()
{
    ApplyFixture f;
    // A stored dark theme would send Dark if it were set, but reading it during construction must
    // send nothing.
    f.defaults.set(QStringLiteral("look.theme"), QStringLiteral("dark"));
    f.make();
    QVERIFY(f.appearance.calls.isEmpty());
    QCOMPARE(f.applies, 0);
}

void TestLookApply::applyRebuildsThePalettesUnlessHeld()
{
    ApplyFixture f;
    Look &look = f.make();
    look.setStyle(QStringLiteral("violet"));
    // This is a copy, so it keeps the old colours when the box is rebuilt. The set above has made
    // the first apply and filled the box from this look.
    const VLPalette before = VLPaletteBox::shared().l();
    {
        Look::Batch batch(look);
        look.setOwnAccent(QStringLiteral("#22AA44"));
        look.setContrast(1);
        // Two fields have changed, yet the box still holds the old palette and the count is still
        // 1 from the style.
        QCOMPARE(VLPaletteBox::shared().l(), before);
        QCOMPARE(f.applies, 1);
    }
    QCOMPARE(f.applies, 2);
    const VLRGB a = VLRGB::fromHex(u"#22AA44");
    const auto lch = VLPaletteCore::to_lch(a.triple());
    // With an own accent the second colour is not taken from the style. It is the accent itself
    // with its third LCH component, the hue, moved on by 0.7.
    const VLRGB b = VLRGB::fromTriple(VLPaletteCore::from_lch(lch[0], lch[1], lch[2] + 0.7));
    QCOMPARE(VLPaletteBox::shared().l(), VLPalette::make(a, b, false, 0, 0, 1, false, {}, {}, false));
    // The third argument selects the variant, false for `l()` and true for `d()`. One apply
    // rebuilds both from the same pair of colours, and the 1 is the contrast set in the batch.
    QCOMPARE(VLPaletteBox::shared().d(), VLPalette::make(a, b, true, 0, 0, 1, false, {}, {}, false));
}

void TestLookApply::aPictureRaisesTheGlassOfThePalettes_data()
{
    QTest::addColumn<double>("veil");
    QTest::addColumn<double>("used");
    // The glass is set to 0.2 in both rows. Under the default veil a picture lifts it to 0.45,
    // while under a full veil it stays at 0.2.
    QTest::newRow("default veil") << 0.5 << 0.45;
    QTest::newRow("full veil") << 1.0 << 0.2;
}

void TestLookApply::aPictureRaisesTheGlassOfThePalettes()
{
    QFETCH(double, veil);
    QFETCH(double, used);
    ApplyFixture f;
    Look &look = f.make();
    {
        Look::Batch batch(look);
        look.setStyle(QStringLiteral("custom"));
        look.setHue(0.3);
        look.setGlass(0.2);
        look.setImageVeil(veil);
        // No file exists for this name. The palettes react to a picture being chosen, whether or
        // not it can be loaded, and the last argument of `make` below is true for the same reason.
        look.setImage(QStringLiteral("nowhere"));
    }
    // The expected colours come from the same function the style uses, so this test is about the
    // glass alone.
    const auto [a, b] = Look::rgbPair(QStringLiteral("custom"), 0.3);
    QCOMPARE(VLPaletteBox::shared().l(), VLPalette::make(a, b, false, used, 0, 0, false, {}, {}, true));
}

void TestLookApply::configureSeedsAFirstLaunchFieldByField()
{
    ApplyFixture f;
    Look &look = f.make();
    look.configure(QStringLiteral("airdrop"));
    // One apply for each seeded field: style, hue, glass, tint and theme. They are set one by one
    // and not in a batch, and the fresh home has no shared look that could add a sixth.
    QCOMPARE(f.applies, 5);
    QCOMPARE(f.defaults.string("look.style"), QStringLiteral("ocean"));
    QCOMPARE(f.defaults.number("look.hue"), 0.58);
    QCOMPARE(f.defaults.number("look.glass"), 0.0);
    QCOMPARE(f.defaults.number("look.tint"), 0.0);
    QCOMPARE(f.defaults.string("look.theme"), QStringLiteral("system"));
    // Nothing beyond the five is stored; fields such as contrast or density stay on their defaults
    // without a key.
    QCOMPARE(f.defaults.dictionary().size(), 5);
    QCOMPARE(look.appName(), QStringLiteral("Тосслайн"));
    QCOMPARE(look.lookDefaults().style, QStringLiteral("ocean"));
    QCOMPARE(look.presets(), VLTokens::apps().value(QStringLiteral("airdrop")).presets);
    QCOMPARE(look.sets().first().name, QStringLiteral("Тосслайн"));
}

// A stored style alone marks the app as launched before. The seed is then skipped as a whole, even
// though hue, glass, tint and theme have no keys, and without a shared look there is nothing to
// apply.
void TestLookApply::configureWithAStoredStyleOnlyPulls()
{
    ApplyFixture f;
    f.defaults.set(QStringLiteral("look.style"), QStringLiteral("mint"));
    Look &look = f.make();
    look.configure(QStringLiteral("airdrop"));
    QCOMPARE(f.applies, 0);
    QCOMPARE(f.defaults.dictionary().keys(), QStringList { "look.style" });
    QCOMPARE(look.style(), QStringLiteral("mint"));
    QCOMPARE(look.appName(), QStringLiteral("Тосслайн"));
}

void TestLookApply::configureTakesAValidSharedLookAtOnce()
{
    ApplyFixture f;
    // Written after the fixture has set the path and before `configure()`, which has to find the
    // file there. The result of `encoded()` is dereferenced, so the values must make a look that
    // can be encoded.
    VLEnvironmentLook::write(*VLLookChoice(QStringLiteral("sunset"), 0.1, 0.3, 0.1, QStringLiteral("dark"), 1, 0, 1, 1).encoded());
    Look &look = f.make();
    look.configure(QStringLiteral("airdrop"));
    // Five seeding applies, then one for the shared look that replaces the seed.
    QCOMPARE(f.applies, 6);
    QCOMPARE(look.style(), QStringLiteral("sunset"));
    // The shared look is stored as well, overwriting the "ocean" that the seed wrote a moment
    // before.
    QCOMPARE(f.defaults.string("look.style"), QStringLiteral("sunset"));
    QCOMPARE(look.shownTheme(), QStringLiteral("dark"));
    QVERIFY(look.lastSeen());
}

// A valid shared look lies ready, yet an unknown app name must stop before it is read: no signal,
// no apply and nothing noted as seen. The presets are then the general ones.
void TestLookApply::configureOfAnUnknownAppChangesNothing()
{
    ApplyFixture f;
    VLEnvironmentLook::write(*VLLookChoice(QStringLiteral("sunset"), 0.1, 0.3, 0.1, QStringLiteral("dark"), 1, 0, 1, 1).encoded());
    Look &look = f.make();
    QSignalSpy spy(&look, &Look::changed);
    look.configure(QStringLiteral("nosuchapp"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.applies, 0);
    QCOMPARE(look.style(), QStringLiteral("violet"));
    QVERIFY(!look.appName());
    QVERIFY(!look.lastSeen());
    QCOMPARE(look.presets(), VLTokens::presets());
}

void TestLookApply::hsv_data()
{
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    QTest::newRow("red") << 0.0 << 1.0 << 1.0 << 1.0 << 0.0 << 0.0;
    // Hue is counted in full turns, so a third is green and two thirds blue.
    QTest::newRow("green") << 1.0 / 3 << 1.0 << 1.0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("blue") << 2.0 / 3 << 1.0 << 1.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("yellow") << 1.0 / 6 << 1.0 << 1.0 << 1.0 << 1.0 << 0.0;
    // Without saturation the hue has no effect, and all three channels equal the value.
    QTest::newRow("grey") << 0.4 << 0.0 << 0.5 << 0.5 << 0.5 << 0.5;
    // A hue of 1.0 is a whole turn and gives red again. The lower channels are 0.8 * (1 - 0.5) =
    // 0.4.
    QTest::newRow("half saturated red") << 1.0 << 0.5 << 0.8 << 0.8 << 0.4 << 0.4;
}

void TestLookApply::hsv()
{
    QFETCH(double, h);
    QFETCH(double, s);
    QFETCH(double, v);
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    QVERIFY(closeTo(Look::hsv(h, s, v), VLRGB(r, g, b)));
}

void TestLookApply::rgbPairOfCustomAndUnknownStyles()
{
    const auto [a, b] = Look::rgbPair(QStringLiteral("custom"), 0.95);
    QVERIFY(closeTo(a, Look::hsv(0.95, 0.62, 0.96)));
    // The hue of the second colour wraps round: 0.06 lies 0.11 beyond 0.95 on the circle. Without
    // the wrap it would be 1.06.
    QVERIFY(closeTo(b, Look::hsv(0.06, 0.55, 0.93)));

    const auto &first = VLTokens::styles().front();
    // An unknown style falls back to the first one in the table, and the hue passed in plays no
    // part.
    const auto unknown = Look::rgbPair(QStringLiteral("no-such-style"), 0.5);
    QCOMPARE(unknown.first, VLRGB::fromHex(first.hexA));
    QCOMPARE(unknown.second, VLRGB::fromHex(first.hexB));

    // The last entry of the main table and the first of the extra one show that the search covers
    // both to their ends.
    const auto &last = VLTokens::styles().back();
    QCOMPARE(Look::rgbPair(last.id, 0).first, VLRGB::fromHex(last.hexA));
    const auto &extra = VLTokens::extra().front();
    QCOMPARE(Look::rgbPair(extra.id, 0).second, VLRGB::fromHex(extra.hexB));
}

void TestLookApply::backdropLoadsOnlyRealPictures()
{
    ApplyFixture f;
    QVERIFY(QDir().mkpath(f.backgrounds()));
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(f.backgrounds() + "/sea.png"));
    QFile junk(f.backgrounds() + "/junk.png");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    // Closing writes the buffered bytes out, so the look finds a file that has content but is no
    // image.
    junk.close();
    QVERIFY(QFile::copy(f.backgrounds() + "/sea.png", f.home.file("outside.png")));

    Look &look = f.make();
    look.setImage(QStringLiteral("sea"));
    QCOMPARE(look.backdrop().size(), QSize(8, 4));
    QVERIFY(look.hasPicture());

    look.setImage(QStringLiteral("junk"));
    QVERIFY(look.backdrop().isNull());
    // A name that cannot be loaded is kept as it was set; only the backdrop stays empty.
    QCOMPARE(look.image(), QStringLiteral("junk"));
    look.setImage(QStringLiteral("../../outside"));
    QVERIFY(look.backdrop().isNull());
    look.setImage(QStringLiteral("missing"));
    QVERIFY(look.backdrop().isNull());

    // Loaded again first, because the backdrop is already empty after the missing name. Clearing
    // must have a picture to drop.
    look.setImage(QStringLiteral("sea"));
    look.setImage(std::nullopt);
    QVERIFY(look.backdrop().isNull());
    QVERIFY(!look.hasPicture());

    // A look built with a stored picture name loads it.
    f.defaults.set(QStringLiteral("look.image"), QStringLiteral("sea"));
    Look again(f.defaults, QStringLiteral("look."));
    QVERIFY(!again.backdrop().isNull());
}

// Provides the GUI application without which an apply would leave the appearance untouched.
QTEST_MAIN(TestLookApply)
#include "tst_lookapply.moc"
