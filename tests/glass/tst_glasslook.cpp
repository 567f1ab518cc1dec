/*
 * Drives the shared look and its palette without a window, with the system's appearance and its
 * accessibility switches replaced by fakes. Persistence is tested as a loop: a value is written to
 * the store or through a setter, the shared instance is dropped, and the next call to shared()
 * builds one that reads the store again. The fakes and the language flag outlive a single test, so
 * they are set once at the start and put back after the tests that change them. Expected colours
 * are written out as literals, so a changed formula or preset table shows up here.
 */
#include "OrlinGlass/GlassL10n.h"
#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/GlassPalette.h"
#include "OrlinGlass/SystemLook.h"
#include "platform/PreferredLanguages.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppearance.h"
#include "support/FakeSystemLook.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

// The glass look's model: colours, presets, persistence under the key prefix and the system look.
class TestGlassLook : public QObject
{
    Q_OBJECT

private:
    // Both fakes are installed by address for the whole run, so they are members that live as long
    // as the test object. The appearance fake lists every applied mode in calls, which the tests
    // clear before counting.
    FakeAppearance m_appearance;
    FakeSystemLook m_system;
    std::unique_ptr<TestHome> m_home;

    // A fresh home and a fresh shared look that reads it under this prefix.
    GlassLook &freshLook(const QString &prefix = QStringLiteral("glass."))
    {
        // The old home is destroyed before the next is built. A plain assignment would construct
        // the new one first and then destroy the old one after it.
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        // Home, prefix, reset, then shared(): the instance takes its prefix and stored values when
        // it is created, so everything it reads must be in place by then.
        GlassLook::setKeyPrefix(prefix);
        GlassLook::resetSharedForTesting();
        return GlassLook::shared();
    }

    // Alpha is dropped here, so tests that care about opacity compare it separately. Upper case
    // matches the literals in the tables.
    static QString hex(const QColor &c) { return c.name(QColor::HexRgb).toUpper(); }

    // Within one step of 255 per channel, the rounding of the colour's own examples.
    static bool near(const QColor &a, const QColor &b)
    {
        // One step of 255 in alpha is about 0.0039, so the limit of 0.005 allows one step there
        // too.
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
            && std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alphaF() - b.alphaF()) < 0.005;
    }

private slots:
    // Runs once before all tests, so that no look or system look is created against the real
    // desktop.
    void initTestCase()
    {
        Appearance::setForTesting(&m_appearance);
        SystemLookSource::setForTesting(&m_system);
        GlassL10n::setRu(false); // before the preset table is first built
    }

    // Runs after each test and each data row, also when one fails, so a switch left on cannot turn
    // the zones opaque or the stroke strong in the next test.
    void cleanup()
    {
        m_system.setReduceTransparency(false);
        m_system.setIncreaseContrast(false);
        GlassLook::setKeyPrefix(QStringLiteral("glass."));
    }

    // Hues are taken round the circle: -30 becomes 330, and 942 - 720 becomes 222, so those rows
    // expect the same colours as the plain angles. A hue that is not a number must give the colour
    // of hue 0 and not an undefined one.
    void hsl_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own accent default") << 222.0 << 0.7 << "#4976DF";
        QTest::newRow("warm") << 22.0 << 0.75 << "#E47E44";
        QTest::newRow("cold") << 215.0 << 0.7 << "#4987DF";
        QTest::newRow("hue 0") << 0.0 << 0.7 << "#DF4949";
        QTest::newRow("hue 360 is hue 0") << 360.0 << 0.7 << "#DF4949";
        QTest::newRow("negative hue wraps") << -30.0 << 0.7 << "#DF4994";
        QTest::newRow("hue 330") << 330.0 << 0.7 << "#DF4994";
        QTest::newRow("hue 720 + 222") << 942.0 << 0.7 << "#4976DF";
        QTest::newRow("not a number") << std::nan("") << 0.7 << "#DF4949";
    }

    void hsl()
    {
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(QString, expected);
        const QColor c = GlassPalette::fromHsl(hue, saturation, 0.58);
        QVERIFY2(near(c, QColor(expected)), qPrintable(hex(c) + QLatin1String(" != ") + expected));
        QCOMPARE(c.alphaF(), 1.0f);
    }

    void hslExactChannels()
    {
        // Worked by hand: the chroma is (1 - |2 * 0.58 - 1|) * 0.7 = 0.588, so the channels span
        // 0.58 ± 0.294, giving blue 0.874 and red 0.286. Hue 222 is 3.7 sixths of the circle, so
        // green is 0.286 + 0.588 * 0.3 = 0.4624.
        const QColor c = GlassPalette::fromHsl(222, 0.7, 0.58);
        QVERIFY(std::abs(c.redF() - 0.286) < 0.001);
        QVERIFY(std::abs(c.greenF() - 0.4624) < 0.001);
        QVERIFY(std::abs(c.blueF() - 0.874) < 0.001);
    }

    void hexColour()
    {
        // The number packs red, green and blue from high byte to low: 6F is 111, A0 is 160 and FF
        // is 255. Opacity is a separate argument.
        const QColor c = GlassPalette::fromHex(0x6FA0FF, 0.1);
        QCOMPARE(c.red(), 111);
        QCOMPARE(c.green(), 160);
        QCOMPARE(c.blue(), 255);
        QVERIFY(std::abs(c.alphaF() - 0.1) < 0.001);
    }

    void tokens()
    {
        QCOMPARE(hex(GlassPalette::tokens(GlassScheme::light).panel), QStringLiteral("#ECECF1"));
        QCOMPARE(hex(GlassPalette::tokens(GlassScheme::dark).panel), QStringLiteral("#0B1020"));
        QCOMPARE(hex(GlassPalette::tokens(GlassScheme::dark).card), QStringLiteral("#161F36"));
        // Alpha is compared as a byte: 0x1A is 26 of 255, about 0.10, and 0x26 is 38, about 0.15.
        QCOMPARE(GlassPalette::light().stroke.alpha(), 0x1A);
        QCOMPARE(GlassPalette::dark().highlight.alpha(), 0x26);
    }

    // The order of the zones matters as well as their number, since the preset test pairs levels
    // with zones by index. Names are matched with their case, and each zone must survive the trip
    // to text and back.
    void zones()
    {
        QCOMPARE(allGlassZones().size(), 4);
        QVERIFY(allGlassZones().first() == GlassZone::toolbar);
        QVERIFY(glassZoneFromString(QStringLiteral("cards")) == GlassZone::cards);
        QVERIFY(!glassZoneFromString(QStringLiteral("Cards")));
        for (GlassZone zone : allGlassZones())
            QVERIFY(glassZoneFromString(toString(zone)) == zone);
    }

    void defaultsWithNothingStored()
    {
        GlassLook &look = freshLook();
        QCOMPARE(look.theme(), QStringLiteral("system"));
        QCOMPARE(look.design(), 1);
        QCOMPARE(look.preset(), QStringLiteral("glass"));
        QCOMPARE(look.customAccent(), false);
        QCOMPARE(look.hue(), 222.0);
        QVERIFY(look.isDefault());
        QCOMPARE(look.glass(GlassZone::window), 0.35);
        // The stored hue has no effect while the custom accent is off: hue 222 would give #4976DF,
        // not this preset accent.
        QCOMPARE(hex(look.accent()), QStringLiteral("#3D7BFF"));
        QCOMPARE(look.veil().alphaF(), 0.0f);
        QVERIFY(UserDefaults::standard().dictionary().isEmpty()); // reading writes nothing back
    }

    void presets_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QList<double>>("levels"); // toolbar, sidebar, cards, window
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("veil");
        QTest::addColumn<double>("veilAlpha");
        QTest::addColumn<QString>("name");
        // The levels shared by the glass, warm and cold presets, which differ only in accent and
        // veil. An unknown id must end up with them too.
        const QList<double> standard { 0.40, 0.32, 0.22, 0.35 };
        QTest::newRow("glass") << "glass" << standard << "#3D7BFF"
                               << "#FFB060" << 0.0 << "Glass";
        QTest::newRow("opaque") << "opaque" << QList<double> { 0, 0, 0, 0 } << "#3D7BFF"
                                << "#FFB060" << 0.0 << "Solid";
        QTest::newRow("light") << "light" << QList<double> { 0.20, 0.22, 0.12, 0 } << "#3D7BFF"
                               << "#FFB060" << 0.0 << "Light";
        // These accents are the "warm" and "cold" rows of the hsl table: hue 22 at saturation
        // 0.75, and hue 215 at 0.7.
        QTest::newRow("warm") << "warm" << standard << "#E47E44"
                              << "#FFB060" << 0.1 << "Warm";
        QTest::newRow("cold") << "cold" << standard << "#4987DF"
                              << "#6FA0FF" << 0.1 << "Cool";
        QTest::newRow("unknown id falls back to glass") << "neon" << standard << "#3D7BFF"
                                                        << "#FFB060" << 0.0 << "Glass";
    }

    void presets()
    {
        QFETCH(QString, id);
        QFETCH(QList<double>, levels);
        QFETCH(QString, accent);
        QFETCH(QString, veil);
        QFETCH(double, veilAlpha);
        QFETCH(QString, name);

        UserDefaults::resetForTesting();
        freshLook();
        // The id goes straight into the store and not through setPreset, to test what a new
        // instance makes of a value it did not write. The instance from freshLook has already read
        // the store, so it must be dropped before shared() is called again.
        UserDefaults::standard().set(QStringLiteral("glass.preset"), id);
        GlassLook::resetSharedForTesting();
        GlassLook &look = GlassLook::shared();

        QCOMPARE(look.preset(), id); // a stored unknown id is not corrected
        for (int i = 0; i < 4; ++i)
            QCOMPARE(look.glass(allGlassZones()[i]), levels[i]);
        QVERIFY2(near(look.accent(), QColor(accent)), qPrintable(hex(look.accent())));
        // hex() ignores alpha, so the veil's colour is checked even in the rows where it is fully
        // transparent.
        QCOMPARE(hex(look.veil()), veil);
        QVERIFY(std::abs(look.veil().alphaF() - veilAlpha) < 0.002);
        QCOMPARE(look.current().name, name);
        // The default is judged by the stored id and not by the appearance: "neon" looks exactly
        // like glass and still does not count as default.
        QCOMPARE(look.isDefault(), id == QLatin1String("glass"));
    }

    void storedValuesOfTheWrongTypeReadAsDefaults_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("theme as number") << "theme" << QVariant(qint64(2)) << QVariant(QStringLiteral("system"));
        QTest::newRow("theme as text") << "theme" << QVariant(QStringLiteral("dark"))
                                       << QVariant(QStringLiteral("dark"));
        // A design must be a whole number: the text "2" and the real 1.5 fall back to 1, while the
        // real 2.0 reads as 2. The range is not checked on reading, so 7 stays 7.
        QTest::newRow("design as text") << "design" << QVariant(QStringLiteral("2")) << QVariant(1);
        QTest::newRow("design as whole real") << "design" << QVariant(2.0) << QVariant(2);
        QTest::newRow("design as fraction") << "design" << QVariant(1.5) << QVariant(1);
        QTest::newRow("design out of range kept") << "design" << QVariant(qint64(7)) << QVariant(7);
        QTest::newRow("hue as integer") << "hue" << QVariant(qint64(100)) << QVariant(100.0);
        QTest::newRow("hue as text") << "hue" << QVariant(QStringLiteral("abc")) << QVariant(222.0);
        // A stored true must not pass as the number 1, which would be a valid hue.
        QTest::newRow("hue as bool") << "hue" << QVariant(true) << QVariant(222.0);
        QTest::newRow("accent as bool") << "customAccent" << QVariant(true) << QVariant(true);
        QTest::newRow("accent as text") << "customAccent" << QVariant(QStringLiteral("maybe")) << QVariant(false);
    }

    void storedValuesOfTheWrongTypeReadAsDefaults()
    {
        QFETCH(QString, suffix);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        freshLook();
        UserDefaults::standard().set(QStringLiteral("glass.") + suffix, stored);
        GlassLook::resetSharedForTesting();
        const GlassLook &look = GlassLook::shared();
        // The suffix picks the getter to ask; customAccent is what remains when no other name
        // matches.
        const QVariant actual = suffix == QLatin1String("theme") ? QVariant(look.theme())
            : suffix == QLatin1String("design")                  ? QVariant(look.design())
            : suffix == QLatin1String("hue")                     ? QVariant(look.hue())
                                                                 : QVariant(look.customAccent());
        QCOMPARE(actual, expected);
        QCOMPARE(UserDefaults::standard().object(QStringLiteral("glass.") + suffix), stored); // left as it was
    }

    void prefixKeepsKeysApart()
    {
        GlassLook &look = freshLook(QStringLiteral("airdrop."));
        QCOMPARE(look.prefix(), QStringLiteral("airdrop."));
        // Drops the calls recorded so far, so the comparison below proves that setTheme applied
        // the mode exactly once.
        m_appearance.calls.clear();
        look.setTheme(QStringLiteral("dark"));
        QCOMPARE(
            UserDefaults::standard().string(QStringLiteral("airdrop.theme")), std::optional(QStringLiteral("dark")));
        QCOMPARE(m_appearance.calls, QList<Appearance::Mode> { Appearance::Dark });
        QVERIFY(m_appearance.isDark());
        const QStringList keys = UserDefaults::standard().dictionary().keys();
        for (const QString &key : keys)
            QVERIFY2(!key.startsWith(QLatin1String("glass.")), qPrintable(key));

        // A later prefix does not reach the existing instance.
        GlassLook::setKeyPrefix(QStringLiteral("other."));
        // The change has to land under "airdrop.", the prefix this instance was created with,
        // although the global one is now "other.".
        look.setDesign(2);
        QCOMPARE(UserDefaults::standard().integer(QStringLiteral("airdrop.design")), std::optional<qint64>(2));
        QVERIFY(!UserDefaults::standard().contains(QStringLiteral("other.design")));
    }

    void settersStoreAndApplyAsTheirFieldAsks()
    {
        GlassLook &look = freshLook();
        QSignalSpy changed(&look, &GlassLook::changed);
        m_appearance.calls.clear();

        look.setPreset(QStringLiteral("warm"));
        look.setDesign(2);
        look.setTheme(QStringLiteral("light"));
        // Preset, design and theme each apply the look once. The accent and hue setters below add
        // no call but do signal, so changed reaches 3 + 2 = 5.
        QCOMPARE(m_appearance.calls.size(), 3);

        look.setCustomAccent(true);
        look.setHue(100.5);
        QCOMPARE(m_appearance.calls.size(), 3); // the accent is not applied, only redrawn
        QCOMPARE(changed.size(), 5);

        look.setTheme(QStringLiteral("light")); // the same value is still written and applied
        QCOMPARE(m_appearance.calls.size(), 4);
        QCOMPARE(m_appearance.calls.last(), Appearance::Light);

        // Only the applied mode falls back; the text itself is stored as given, and the new
        // instance further down reads "sepia" again.
        look.setTheme(QStringLiteral("sepia")); // anything else follows the system
        QCOMPARE(m_appearance.calls.last(), Appearance::System);

        const UserDefaults &d = UserDefaults::standard();
        QCOMPARE(d.object(QStringLiteral("glass.preset")), QVariant(QStringLiteral("warm")));
        QCOMPARE(d.object(QStringLiteral("glass.design")), QVariant(qint64(2)));
        QCOMPARE(d.object(QStringLiteral("glass.customAccent")), QVariant(true));
        QCOMPARE(d.object(QStringLiteral("glass.hue")), QVariant(100.5));
        QVERIFY(near(look.accent(), GlassPalette::fromHsl(100.5, 0.7, 0.58)));

        // What was written is what a new instance reads.
        GlassLook::resetSharedForTesting();
        GlassLook &again = GlassLook::shared();
        QCOMPARE(again.preset(), QStringLiteral("warm"));
        QCOMPARE(again.design(), 2);
        QCOMPARE(again.theme(), QStringLiteral("sepia"));
        QCOMPARE(again.customAccent(), true);
        QCOMPARE(again.hue(), 100.5);
    }

    void nonFiniteHueIsRefused()
    {
        GlassLook &look = freshLook();
        look.setHue(300);
        // The refused value must leave both the instance and the store at 300, so the two are
        // checked apart.
        look.setHue(std::numeric_limits<double>::infinity());
        QCOMPARE(look.hue(), 300.0);
        QCOMPARE(UserDefaults::standard().number(QStringLiteral("glass.hue")), std::optional(300.0));
    }

    void persistOffAppliesWithoutWriting()
    {
        GlassLook &look = freshLook();
        // Turned off before any setter runs, so the store must stay empty to the end while the
        // instance still changes and the dark mode is still applied.
        look.setPersist(false);
        m_appearance.calls.clear();
        look.setTheme(QStringLiteral("dark"));
        look.setHue(10);
        QCOMPARE(m_appearance.calls, QList<Appearance::Mode> { Appearance::Dark });
        QCOMPARE(look.theme(), QStringLiteral("dark"));
        QVERIFY(UserDefaults::standard().dictionary().isEmpty());
    }

    void resetKeepsTheHue()
    {
        GlassLook &look = freshLook();
        look.setCustomAccent(true);
        look.setHue(40);
        look.setTheme(QStringLiteral("dark"));
        look.setPreset(QStringLiteral("cold"));
        QVERIFY(!look.isDefault());
        m_appearance.calls.clear();
        look.reset();
        // Three calls, as many as the preset, design and theme setters make together in the test
        // above. The hue of 40 stays and the look still counts as default, so isDefault does not
        // depend on the hue.
        QCOMPARE(m_appearance.calls.size(), 3);
        QVERIFY(look.isDefault());
        QCOMPARE(look.hue(), 40.0);
        QCOMPARE(look.customAccent(), false);
        // Reset writes the default values out and does not remove the keys, so the store holds
        // "system" and false afterwards.
        QCOMPARE(UserDefaults::standard().object(QStringLiteral("glass.theme")), QVariant(QStringLiteral("system")));
        QCOMPARE(UserDefaults::standard().object(QStringLiteral("glass.customAccent")), QVariant(false));
        QCOMPARE(UserDefaults::standard().object(QStringLiteral("glass.hue")), QVariant(40.0));
    }

    void reduceTransparencyMakesEveryZoneOpaqueAndApplies()
    {
        GlassLook &look = freshLook();
        int windowCalls = 0;
        // Returns no window, so the look must cope with null here. The count shows only that the
        // look asked for one when the system setting changed.
        look.setWindow([&windowCalls]() -> QWidget * {
            ++windowCalls;
            return nullptr;
        });
        QSignalSpy systemChanged(&SystemLook::shared(), &SystemLook::changed);
        m_appearance.calls.clear();

        // One switch in the fake travels through the shared SystemLook, which signals once, to the
        // look, which applies itself once without a setter being called.
        m_system.setReduceTransparency(true);
        QVERIFY(SystemLook::shared().reduceTransparency());
        QCOMPARE(systemChanged.size(), 1);
        QVERIFY(windowCalls >= 1);
        QCOMPARE(m_appearance.calls.size(), 1);
        for (GlassZone zone : allGlassZones())
            QCOMPARE(look.glass(zone), 0.0);

        // The toolbar returns to 0.40, the level of the glass preset, so the opaque state only
        // masks the levels and does not overwrite them.
        m_system.setReduceTransparency(false);
        QCOMPARE(look.glass(GlassZone::toolbar), 0.40);
    }

    void increaseContrastStrengthensTheStroke()
    {
        freshLook();
        QCOMPARE(GlassLook::stroke(GlassScheme::light), GlassPalette::light().stroke);
        QCOMPARE(GlassLook::stroke(GlassScheme::dark), GlassPalette::dark().stroke);
        m_system.setIncreaseContrast(true);
        QVERIFY(SystemLook::shared().increaseContrast());
        // Plain black or white at 0.4 replaces the palette's stroke, which in the light scheme has
        // an alpha of only about 0.10. The stroke is asked of the class and not of an instance, so
        // it follows the system switch directly.
        QCOMPARE(GlassLook::stroke(GlassScheme::light), QColor::fromRgbF(0, 0, 0, 0.4f));
        QCOMPARE(GlassLook::stroke(GlassScheme::dark), QColor::fromRgbF(1, 1, 1, 0.4f));
    }

    void languageFlag_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("ru");
        QTest::newRow("ru-RU") << QStringList { QStringLiteral("ru-RU") } << true;
        QTest::newRow("ru") << QStringList { QStringLiteral("ru"), QStringLiteral("en") } << true;
        // Only the first language decides: Russian in second place does not count. The region is
        // ignored, so "ru-RU" and "ru" give the same result.
        QTest::newRow("en-US before ru") << QStringList { QStringLiteral("en-US"), QStringLiteral("ru-RU") } << false;
        QTest::newRow("empty list") << QStringList {} << false;
    }

    void languageFlag()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, ru);
        PreferredLanguages::setForTesting(languages);
        // initTestCase fixed the flag to English, so it has to be forgotten before ru() will work
        // it out from the list just set.
        GlassL10n::resetForTesting();
        QCOMPARE(GlassL10n::ru(), ru);
        PreferredLanguages::setForTesting(std::nullopt);
        GlassL10n::setRu(false);
    }

    void textRule()
    {
        QCOMPARE(GlassL10n::en().size(), 15);
        GlassL10n::setRu(false);
        QCOMPARE(GlassL10n::text(QStringLiteral("Светлый")), QStringLiteral("Light"));
        // The Russian text itself is the key, and two grammatical forms of one word lead to the
        // same English word. A text without an entry comes back unchanged, as the last lookup in
        // English shows.
        QCOMPARE(GlassL10n::text(QStringLiteral("Светлая")), QStringLiteral("Light"));
        QCOMPARE(GlassL10n::text(QStringLiteral("Свой акцент")), QStringLiteral("Custom accent"));
        QCOMPARE(GlassL10n::text(QStringLiteral("Привет")), QStringLiteral("Привет"));
        GlassL10n::setRu(true);
        QCOMPARE(GlassL10n::text(QStringLiteral("Светлая")), QStringLiteral("Светлая"));
        // The preset names were fixed when the table was first built.
        QCOMPARE(GlassLook::presets().at(1).name, QStringLiteral("Solid"));
        GlassL10n::setRu(false);
    }
};

// Runs with a core application only, so no QWidget may be created in this test.
QTEST_GUILESS_MAIN(TestGlassLook)
#include "tst_glasslook.moc"
