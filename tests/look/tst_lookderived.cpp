/*
 * Checks the values worked out from the stored look settings: font sizes, spaces, corners,
 * opacity, colour pairs and whole palettes. Tests that need a look build a fresh fixture, change
 * settings through the setters and read the result at once, with no event loop in between. The
 * look's palette must also show up in a process-wide palette box, which has to agree with the
 * static colour functions. Presets take another path: a static function mixes their values with
 * fallbacks given as arguments.
 */
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QGuiApplication>
#include <QTest>

#include <limits>
#include <memory>

// Members are built in the order declared and destroyed in reverse: look takes defaults in its
// constructor, so defaults must stand above it. The constructor body then points the environment
// look into the test home, not at the file of the account in use.
struct DerivedFixture {
    TestHome home;
    UserDefaults defaults { QStringLiteral("test.look") };
    Look look { defaults, QStringLiteral("look.") };
    DerivedFixture() { VLEnvironmentLook::setPath(home.file(QStringLiteral(".config/orlin/look.json"))); }
};

class TestLookDerived : public QObject
{
    Q_OBJECT
private slots:
    void fontsScaleInLogicalPixels_data();
    void fontsScaleInLogicalPixels();
    void fontsOfAnyTextScaleHaveAUsableSize_data();
    void fontsOfAnyTextScaleHaveAUsableSize();
    void fontDesignFollowsTheFontRow_data();
    void fontDesignFollowsTheFontRow();
    void sizesSpacesCornersStroke();
    void backdropOpacity_data();
    void backdropOpacity();
    void liveColoursShareTheirRoles();
    void liveColoursFollowTheLook();
    void pairs();
    void paletteOfAPreset();
    void glassOnFollowsTheScrim();
    void readableInkReachesContrast();
};

void TestLookDerived::fontsScaleInLogicalPixels_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("pixels");
    QTest::newRow("13 at 1.15") << 1.15 << 13.0 << 15;
    QTest::newRow("13 at 1") << 1.0 << 13.0 << 13;
    // 12.5 goes up to 13, where rounding to even would give 12; 13 at 1.15 is 14.95 and becomes
    // 15.
    QTest::newRow("10 at 1.25 rounds half away") << 1.25 << 10.0 << 13;
    QTest::newRow("20 at 0.85") << 0.85 << 20.0 << 17;
}

void TestLookDerived::fontsScaleInLogicalPixels()
{
    QFETCH(double, scale);
    QFETCH(double, size);
    QFETCH(int, pixels);
    DerivedFixture f;
    f.look.setTextScale(scale);
    const QFont font = f.look.font(size, QFont::DemiBold);
    QCOMPARE(font.pixelSize(), pixels);
    // Qt reports a point size of -1 for a font whose size was set in pixels, so this shows that no
    // point size is involved.
    QCOMPARE(font.pointSizeF(), -1.0);
    QCOMPARE(font.weight(), QFont::DemiBold);
    QCOMPARE(f.look.size(size), double(pixels));
    if (size == 13)
        QCOMPARE(f.look.body().pixelSize(), pixels);
}

// A product outside the int range must be limited before it becomes an int, since that conversion
// is undefined in C++; the rows expect 1 to 1024. Not a number needs care of its own, as ordered
// comparisons with it are false; it leaves the size 13 unscaled.
void TestLookDerived::fontsOfAnyTextScaleHaveAUsableSize_data()
{
    // The text scale comes from stored settings and may be anything a property list holds.
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("pixels");
    QTest::newRow("past the int range") << 1e12 << 1024;
    QTest::newRow("largest real") << std::numeric_limits<double>::max() << 1024;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1024;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 13;
    QTest::newRow("zero") << 0.0 << 1;
    QTest::newRow("negative") << -1e12 << 1;
}

void TestLookDerived::fontsOfAnyTextScaleHaveAUsableSize()
{
    QFETCH(double, scale);
    QFETCH(int, pixels);
    DerivedFixture f;
    f.look.setTextScale(scale);
    QCOMPARE(f.look.font(13, QFont::Normal).pixelSize(), pixels);
}

// asked is the design passed to font(), design the one the stored row leads to. Asking for Default
// takes the row's design; an explicit design wins for that font, as in the last row, while
// fontDesign() still answers Rounded. An unknown row counts as Default.
void TestLookDerived::fontDesignFollowsTheFontRow_data()
{
    QTest::addColumn<QString>("fontID");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("design");
    QTest::addColumn<int>("hint");
    const int def = int(Look::FontDesign::Default);
    QTest::newRow("system") << "system" << def << def << int(QFont::SansSerif);
    QTest::newRow("mono") << "mono" << def << int(Look::FontDesign::Monospaced) << int(QFont::Monospace);
    QTest::newRow("serif") << "serif" << def << int(Look::FontDesign::Serif) << int(QFont::Serif);
    QTest::newRow("rounded") << "rounded" << def << int(Look::FontDesign::Rounded) << int(QFont::SansSerif);
    QTest::newRow("no such row") << "gothic" << def << def << int(QFont::SansSerif);
    QTest::newRow("serif asked under rounded")
        << "rounded" << int(Look::FontDesign::Serif) << int(Look::FontDesign::Rounded) << int(QFont::Serif);
}

void TestLookDerived::fontDesignFollowsTheFontRow()
{
    QFETCH(QString, fontID);
    QFETCH(int, asked);
    QFETCH(int, design);
    QFETCH(int, hint);
    DerivedFixture f;
    f.look.setFontID(fontID);
    QCOMPARE(int(f.look.fontDesign()), design);
    const QFont font = f.look.font(13, QFont::Normal, Look::FontDesign(asked));
    QCOMPARE(int(font.styleHint()), hint);
    QCOMPARE(font.pixelSize(), 13);
}

void TestLookDerived::sizesSpacesCornersStroke()
{
    DerivedFixture f;
    f.look.setDensity(1.25);
    f.look.setRadiusScale(0.5);
    f.look.setContrast(0.4);
    QCOMPARE(f.look.space(8), 10.0);
    QCOMPARE(f.look.corner(14), 7.0);
    QCOMPARE(f.look.stroke(), 1.4);
}

// Up to glass 0.45 the backdrop stays opaque, then the rows fit a straight fall to 0.2 at 0.9.
// Glass 0.675 is halfway, so 1 - 0.8 / 2 gives 0.6. With veil 0 the result is 1 even at full
// glass, and veil 1 gives the same 0.2 as veil 0.5.
void TestLookDerived::backdropOpacity_data()
{
    QTest::addColumn<double>("veil");
    QTest::addColumn<double>("glass");
    QTest::addColumn<double>("opacity");
    QTest::newRow("veil 0.5 glass 0.3") << 0.5 << 0.3 << 1.0;
    QTest::newRow("veil 0.5 glass 0.45") << 0.5 << 0.45 << 1.0;
    QTest::newRow("veil 0.5 glass 0.9") << 0.5 << 0.9 << 0.2;
    QTest::newRow("veil 0.5 glass 0.675") << 0.5 << 0.675 << 0.6;
    QTest::newRow("veil 0 glass 0.9") << 0.0 << 0.9 << 1.0;
    QTest::newRow("veil 0 glass 1") << 0.0 << 1.0 << 1.0;
    QTest::newRow("veil 1 glass 0.9") << 1.0 << 0.9 << 0.2;
}

void TestLookDerived::backdropOpacity()
{
    QFETCH(double, veil);
    QFETCH(double, glass);
    QFETCH(double, opacity);
    DerivedFixture f;
    f.look.setImageVeil(veil);
    f.look.setGlass(glass);
    QVERIFY(std::abs(f.look.backdropOpacity() - opacity) < 1e-12);
}

void TestLookDerived::liveColoursShareTheirRoles()
{
    DerivedFixture f;
    f.look.setStyle(QStringLiteral("sunset"));
    for (bool dark : { false, true }) {
        const VLPalette p = f.look.palette(dark);
        // The setter must have refreshed the shared box by now: the static functions below are
        // given no look, so they can answer from shared state only.
        QCOMPARE(p, VLPaletteBox::shared().palette(dark));
        QCOMPARE(Look::textColor().rgb(dark), p.text);
        QCOMPARE(Look::accentColor().rgb(dark), p.accent);
        QCOMPARE(Look::accent2Color().rgb(dark), p.accent);
        QCOMPARE(Look::fillColor().rgb(dark), p.fillA);
        QCOMPARE(Look::fill2Color().rgb(dark), p.fillA);
        QCOMPARE(Look::surfaceColor().rgb(dark), p.bg);
        QCOMPARE(Look::raisedColor().rgb(dark), p.bg);
        QCOMPARE(Look::lineColor().rgb(dark), p.bg);
        QCOMPARE(Look::dimColor().rgb(dark), p.dim);
        QCOMPARE(Look::faintColor().rgb(dark), p.dim);
        QCOMPARE(f.look.accent2().resolve(dark), f.look.accent().resolve(dark));
        const QGradientStops stops = f.look.gradient(dark).stops();
        QCOMPARE(stops.size(), 2);
        QCOMPARE(stops.first().second, stops.last().second);
    }
}

void TestLookDerived::liveColoursFollowTheLook()
{
    DerivedFixture f;
    f.look.setStyle(QStringLiteral("violet"));
    const QColor before = f.look.accent().resolve(false);
    f.look.setOwnAccent(QStringLiteral("#E0452B"));
    QVERIFY(f.look.accent().resolve(false) != before);
    QVERIFY(f.look.text().resolve(true) != f.look.text().resolve(false));
}

void TestLookDerived::pairs()
{
    DerivedFixture f;
    // The expected colours come from the style table itself, so new colours in the table do not
    // break the test. The violet row must exist, as the iterator is dereferenced straight away.
    const auto &violetRow = *std::find_if(VLTokens::styles().begin(), VLTokens::styles().end(),
        [](const VLStyle &s) { return s.id == QLatin1String("violet"); });
    f.look.setStyle(QStringLiteral("ocean"));
    f.look.setOwnAccent(QStringLiteral("#E0452B"));
    // The own accent wins over the style only when no style is asked for.
    const auto own = f.look.pair();
    QCOMPARE(own.first, VLRGB::fromHex(u"#E0452B").color());
    QVERIFY(own.second != own.first);
    const auto violet = f.look.pair(QStringLiteral("violet"));
    QCOMPARE(violet.first, violetRow.a);
    QCOMPARE(violet.second, violetRow.b);
    const QGradientStops vivid = f.look.vivid().stops();
    QCOMPARE(vivid.first().second, own.first);
    QCOMPARE(vivid.last().second, own.second);

    const auto custom = Look::pair(QStringLiteral("custom"), 0.95);
    QCOMPARE(custom.first, Look::hsv(0.95, 0.62, 0.96).color());
    const auto unknown = Look::pair(QStringLiteral("no-such"), 0.1);
    QCOMPARE(unknown.first, VLTokens::styles().front().a);

    // The own accent has to go first, or it would win over the custom style and its hue.
    f.look.setOwnAccent(std::nullopt);
    f.look.setStyle(QStringLiteral("custom"));
    f.look.setHue(0.3);
    QCOMPARE(f.look.pair().first, Look::hsv(0.3, 0.62, 0.96).color());
}

void TestLookDerived::paletteOfAPreset()
{
    VLPreset p;
    p.style = QStringLiteral("custom");
    p.hue = 0.47;
    p.glass = 0.1;
    p.tint = 0.06;
    p.theme = QStringLiteral("dark");
    p.accent = QStringLiteral("#5EEAD4");
    p.image = QStringLiteral("aurora");
    p.veil = 0.4;
    const VLRGB a = VLRGB::fromHex(u"#5EEAD4");
    const auto lch = VLPaletteCore::to_lch(a.triple());
    // The second colour keeps the first two parts of the accent's LCH form and adds 0.7 to the
    // third, its hue. In the palette below, the preset's glass of 0.1 gives way to (1 - 0.4) × 0.9
    // = 0.54.
    const VLRGB b = VLRGB::fromTriple(VLPaletteCore::from_lch(lch[0], lch[1], lch[2] + 0.7));
    // With a picture the glass is at least (1 − veil) × 0.9.
    QCOMPARE(Look::palette(p, true, QStringLiteral("violet"), 0.72, 0, 0, 0.3),
        VLPalette::make(a, b, true, (1 - 0.4) * 0.9, 0.06, 0.3, false, {}, {}, true));

    // An empty style takes the look's own style, glass and tint; the preset's contrast wins.
    VLPreset themeOnly;
    // No style is set, so mint, glass 0.3 and tint 0.1 come from the arguments, while contrast 0.8
    // replaces the argument 0. The hue is 0.2 in one call and 0 in the other, as mint's colours
    // must not depend on it.
    themeOnly.theme = QStringLiteral("light");
    themeOnly.contrast = 0.8;
    themeOnly.bg = QStringLiteral("#202020");
    const auto [sa, sb] = Look::rgbPair(QStringLiteral("mint"), 0);
    QCOMPARE(Look::palette(themeOnly, false, QStringLiteral("mint"), 0.2, 0.3, 0.1, 0),
        VLPalette::make(sa, sb, false, 0.3, 0.1, 0.8, false, VLRGB::fromHex(u"#202020"), {}, false));
}

void TestLookDerived::glassOnFollowsTheScrim()
{
    DerivedFixture f;
    f.look.setGlass(0);
    QCOMPARE(f.look.glassOn(), 1 - VLPaletteBox::shared().l().scrim);
    f.look.setGlass(0.6);
    QCOMPARE(f.look.glassOn(), 1 - VLPaletteBox::shared().l().scrim);
    QVERIFY(f.look.glassOn() > 0);
}

void TestLookDerived::readableInkReachesContrast()
{
    DerivedFixture f;
    f.look.setTheme(QStringLiteral("dark"));
    // This blue is dark, so on a dark palette it has to change to be legible. Ink and palette must
    // be taken for the same appearance, hence true in both calls below.
    const VLLiveColor ink = f.look.readable(QColor(40, 40, 200), 0);
    const VLPalette dark = f.look.palette(true);
    const VLRGB got = ink.rgb(true);
    QVERIFY(dark.worst(got) >= 4.65);
}

// QFont needs a GUI application object, so a main without one would not do here.
QTEST_MAIN(TestLookDerived)
#include "tst_lookderived.moc"
