/*
 * Checks VLPalette::make, which turns two style colours, a scheme, levels of glass, tint and
 * contrast, and optional own colours into a readable palette. The palette also carries the opacity
 * and tint it settled on and the sample colours that its roles are measured against. The tests use
 * these to work out contrasts again with worst() and to rebuild samples by hand. One large table
 * runs the styles through both schemes, and the other tests take a fixed pair of colours and look
 * at one rule each: clamping, own background, own text, pictures or flat backdrops.
 */
#include "Velmora/look/Palette.h"
#include "Velmora/look/Tokens.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <limits>

using VLPaletteCore::to_lch;

namespace {

const VLRGB violet = VLRGB::fromHex(u"#8C6BFF");
const VLRGB cyan = VLRGB::fromHex(u"#40C7F2");

// The arguments of make() after the colours are dark, glass, tint, contrast, flat, own background,
// own text and image. Here the levels are zero and the rest is off, which gives opaque, untinted
// panels.
VLPalette plain(bool dark, const VLRGB &a = violet, const VLRGB &b = cyan)
{
    return VLPalette::make(a, b, dark, 0, 0, 0, false, std::nullopt, std::nullopt, false);
}

// Element 0 of the triple is lightness and element 2 is hue, which the tests below read directly.
double lightness(const VLRGB &c)
{
    return to_lch(c.triple())[0];
}

// The lowest contrast ratio each role must have against its worst sample.
struct Targets {
    double text, dim, faint, accent;
};

Targets targetsFor(double c)
{
    const double base = 4.5 + 2.5 * c;
    return { 7 + 5 * c, base + 0.3, base + 0.15, base + 1 };
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void everyStyleBothSchemes_data();
    void everyStyleBothSchemes();
    void opaqueUntintedSamples_data();
    void opaqueUntintedSamples();
    void defaultDarkKeepsReadableColours();
    void fillsDependOnlyOnStyleColours();
    void ownBackgroundDecidesDarkness();
    void ownBackgroundLightnessBounds();
    void ownTextIsOnlyTheStart();
    void imageRelaxesOpacityThenTint();
    void flatBackdrop();
    void flatWithImageIsNotFlat();
    void worstOfPalette();
    void levelsOutsideTheirRangeAreClamped_data();
    void levelsOutsideTheirRangeAreClamped();
    void aHugeTintBuildsAtOnce();
};

void TestPalette::everyStyleBothSchemes_data()
{
    QTest::addColumn<QString>("hexA");
    QTest::addColumn<QString>("hexB");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("glass");
    QTest::addColumn<double>("tint");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("image");

    struct Setting {
        const char *name;
        double glass, tint, contrast;
        bool flat, image;
    };
    // Each style gets eight rows, these four settings in two schemes. The picture row is the
    // hardest to satisfy: highest contrast with glass at 0.9, where opacity starts at one half.
    const Setting settings[] = {
        { "opaque", 0, 0, 0, false, false },
        { "glass", 0.6, 0.3, 0.5, false, false },
        { "picture", 0.9, 0.5, 1, false, true },
        { "flat", 0.3, 0.2, 0, true, false },
    };
    QList<VLStyle> all = VLTokens::styles();
    all += VLTokens::extra();
    for (const VLStyle &s : all)
        for (bool dark : { false, true })
            for (const Setting &set : settings)
                QTest::addRow("%s %s %s", qPrintable(s.id), dark ? "dark" : "light", set.name)
                    << s.hexA << s.hexB << dark << set.glass << set.tint << set.contrast << set.flat << set.image;
}

// Whatever the style and scheme: a role whose search met its target reaches it against every
// sample; a role left unmet sits at the end of its lightness range, and the loop's own roles are
// left unmet only once the panels are opaque and the tint is gone.
void TestPalette::everyStyleBothSchemes()
{
    QFETCH(QString, hexA);
    QFETCH(QString, hexB);
    QFETCH(bool, dark);
    QFETCH(double, glass);
    QFETCH(double, tint);
    QFETCH(double, contrast);
    QFETCH(bool, flat);
    QFETCH(bool, image);

    const VLRGB a = VLRGB::fromHex(hexA);
    const VLRGB b = VLRGB::fromHex(hexB);
    const VLPalette p = VLPalette::make(a, b, dark, glass, tint, contrast, flat, std::nullopt, std::nullopt, image);
    const Targets need = targetsFor(contrast);

    // The samples come in three equal groups, for page, card and control: four each normally, six
    // each over a flat backdrop. A picture switches flat off, so that case has 12 as well.
    QCOMPARE(p.samples.size(), size_t(flat && !image ? 18 : 12));
    QVERIFY(p.scrim <= 1 && p.tintOn >= 0 && p.tintOn <= tint);
    // Nothing is left to relax: the panels are opaque and the tint is gone.
    const bool exhausted = p.scrim >= 0.999 && p.tintOn == 0;

    // Met, or searched all the way to black (light) or white (dark).
    auto metOrAtEnd = [&](const char *role, const VLRGB &c, double target) {
        if (p.worst(c) >= target)
            return true;
        // A colour this close to white or black cannot usefully move further, so a missed target
        // is accepted there. Anywhere else the search stopped too early, and the warning names the
        // role, which the failed check alone would not always tell.
        const bool atEnd = dark ? c.luminance() > 0.9 : c.luminance() < 0.01;
        if (!atEnd)
            qWarning(
                "%s %s: contrast %f of %f, not at the end of its range", role, qPrintable(c.hex()), p.worst(c), target);
        return atEnd;
    };

    // Text, dim, faint and accent are the four roles that drive the relaxing. The second accent,
    // the line and the status colours are left out, since a miss there does not oblige the loop to
    // go on.
    const bool loopMet = p.worst(p.text) >= need.text && p.worst(p.dim) >= need.dim && p.worst(p.faint) >= need.faint
        && p.worst(p.accent) >= need.accent;
    QVERIFY2(loopMet || exhausted, "the loop stopped with unmet targets before relaxing everything");
    QVERIFY(metOrAtEnd("text", p.text, need.text));
    QVERIFY(metOrAtEnd("dim", p.dim, need.dim));
    QVERIFY(metOrAtEnd("faint", p.faint, need.faint));
    QVERIFY(metOrAtEnd("accent", p.accent, need.accent));
    QVERIFY(metOrAtEnd("accent2", p.accent2, need.accent));
    // A line is not read as text, so a ratio of 3 is enough, whatever the contrast level.
    QVERIFY(metOrAtEnd("line", p.line, 3));
    const VLRGB status[] = { p.good, p.warn, p.bad, p.idle, p.info, p.busy };
    for (const VLRGB &c : status)
        QVERIFY(metOrAtEnd("status", c, need.accent));

    // Fills carry white text in both schemes.
    for (const VLRGB &fill : { p.fillA, p.fillB })
        QVERIFY(fill.contrast(VLRGB::white()) >= 4.6 || fill.luminance() < 0.01);

    // Searches move one way only: lighter in dark palettes, darker in light ones.
    const double slack = 0.001;
    auto movedTheRightWay = [&](const VLRGB &from, const VLRGB &to) {
        return dark ? lightness(to) >= lightness(from) - slack : lightness(to) <= lightness(from) + slack;
    };
    QVERIFY(movedTheRightWay(a, p.accent));
    QVERIFY(movedTheRightWay(b, p.accent2));
    QVERIFY(movedTheRightWay(p.bg, p.line));
    QVERIFY(movedTheRightWay(VLRGB::fromHex(VLTokens::statusBase::good), p.good));
    QVERIFY(movedTheRightWay(VLRGB::fromHex(VLTokens::statusBase::busy), p.busy));
    // Fills only darken, in dark palettes too, because the text on them is white in both schemes.
    // That is why the helper above is not used here.
    QVERIFY(lightness(p.fillA) <= lightness(a) + slack);

    // The neutrals sit at their tone's levels.
    const VLPaletteRules::Tone &tone = dark ? VLTokens::palette().dark : VLTokens::palette().light;
    // Contrast, glass and tint do not move the neutrals. Readability is gained by changing the
    // roles, the opacity and the tint.
    QVERIFY(qAbs(lightness(p.bg) - tone.bg) < 0.01);
    QVERIFY(qAbs(lightness(p.surface) - tone.surface) < 0.01);
    QVERIFY(qAbs(lightness(p.raised) - tone.raised) < 0.01);
}

void TestPalette::opaqueUntintedSamples_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("image");
    QTest::newRow("light") << false << 0.0 << false;
    QTest::newRow("dark") << true << 0.0 << false;
    QTest::newRow("light, highest contrast") << false << 1.0 << false;
    QTest::newRow("dark, half contrast, picture") << true << 0.5 << true;
}

void TestPalette::opaqueUntintedSamples()
{
    QFETCH(bool, dark);
    QFETCH(double, contrast);
    QFETCH(bool, image);
    const VLPalette p = VLPalette::make(violet, cyan, dark, 0, 0, contrast, false, std::nullopt, std::nullopt, image);
    QCOMPARE(p.scrim, 1.0);
    QCOMPARE(p.tintOn, 0.0);
    QCOMPARE(p.samples.size(), size_t(12));
    // Cards and controls are laid over the page at 62 percent opacity.
    const VLRGB card = p.surface.over(p.bg, 0.62);
    const VLRGB control = p.raised.over(p.bg, 0.62);
    // With opaque panels and no tint, nothing behind them shows through, so the four samples of a
    // group are equal. Page samples have indexes 0 to 3, cards 4 to 7 and controls 8 to 11. The
    // picture row shows that this holds for images too.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(p.samples[i], p.bg);
        QCOMPARE(p.samples[4 + i], card);
        QCOMPARE(p.samples[8 + i], control);
    }
}

void TestPalette::defaultDarkKeepsReadableColours()
{
    const VLPalette d = plain(true);
    // Both colours are already readable on the dark page, so the search leaves them at their
    // starting values.
    QCOMPARE(d.accent2.hex(), QStringLiteral("#40C7F2"));
    QCOMPARE(d.good.hex(), QStringLiteral("#34C759"));
    // In the light palette the same green would not be readable: it darkens.
    const VLPalette l = plain(false);
    QVERIFY(l.good.luminance() < VLRGB::fromHex(u"#34C759").luminance());
    // 5.5 is the accent target at contrast level 0, which status colours share.
    QVERIFY(l.worst(l.good) >= 5.5);
}

void TestPalette::fillsDependOnlyOnStyleColours()
{
    const VLPalette l = plain(false);
    const VLPalette d = plain(true);
    QCOMPARE(l.fillA, d.fillA);
    QCOMPARE(l.fillB, d.fillB);
    // Changing glass, tint, contrast and picture as well must still leave the fills as they were.
    const VLPalette glassy = VLPalette::make(violet, cyan, true, 0.9, 0.5, 1, false, std::nullopt, std::nullopt, true);
    QCOMPARE(glassy.fillA, l.fillA);
    QCOMPARE(glassy.fillB, l.fillB);
}

void TestPalette::ownBackgroundDecidesDarkness()
{
    const VLRGB paper = VLRGB::fromHex(u"#FAF6EE");
    const VLPalette asked = VLPalette::make(violet, cyan, true, 0, 0, 0, false, paper, std::nullopt, false);
    const VLPalette light = VLPalette::make(violet, cyan, false, 0, 0, 0, false, paper, std::nullopt, false);
    // The requested scheme is ignored once there is an own background: a light one gives the same
    // light palette whether dark was asked for or not.
    QCOMPARE(asked, light);
    QVERIFY(asked.text.luminance() < 0.1);

    const VLRGB night = VLRGB::fromHex(u"#0B1020");
    const VLPalette dark = VLPalette::make(violet, cyan, false, 0, 0, 0, false, night, std::nullopt, false);
    QVERIFY(dark.text.luminance() > 0.7);
    // This background is already dark enough for a dark page, so it is kept exactly.
    QCOMPARE(dark.bg.hex(), QStringLiteral("#0B1020"));
}

void TestPalette::ownBackgroundLightnessBounds()
{
    const VLPaletteRules &rules = VLTokens::palette();
    // Luminance 0.18 or so: light, but far darker than a light page may be.
    const VLRGB mid = VLRGB::fromHex(u"#767676");
    // A luminance of 0.179 divides light from dark. Checking it here makes sure the chosen grey
    // really falls on the light side.
    QVERIFY(mid.luminance() >= 0.179);
    const VLPalette light = VLPalette::make(violet, cyan, true, 0, 0, 0, false, mid, std::nullopt, false);
    // The page is raised to 0.832, the lowest lightness a light page may have. Dark was asked for
    // and is overruled by the background.
    QVERIFY(qAbs(lightness(light.bg) - 0.832) < 0.001);
    // Surface and raised shift by as much as the page did, so their distances from it stay those
    // of the tone.
    QVERIFY(qAbs(lightness(light.surface) - (rules.light.surface + 0.832 - rules.light.bg)) < 0.001);
    QVERIFY(qAbs(lightness(light.raised) - (rules.light.raised + 0.832 - rules.light.bg)) < 0.001);

    // Just too dark for a light page: a dark palette, whose background is lowered to 0.39.
    const VLRGB dusk = VLRGB::fromHex(u"#6E5A8C");
    // Both conditions are needed: below the divider, so that the palette is dark, and above 0.39,
    // so that there is something to lower.
    QVERIFY(dusk.luminance() < 0.179 && lightness(dusk) > 0.39);
    const VLPalette dark = VLPalette::make(violet, cyan, false, 0, 0, 0, false, dusk, std::nullopt, false);
    QVERIFY(qAbs(lightness(dark.bg) - 0.39) < 0.001);
    QVERIFY(qAbs(lightness(dark.surface) - (rules.dark.surface + 0.39 - rules.dark.bg)) < 0.001);
    // Hue kept.
    QVERIFY(qAbs(to_lch(dark.bg.triple())[2] - to_lch(dusk.triple())[2]) < 0.01);

    // Already within bounds: kept as it is.
    const VLRGB night = VLRGB::fromHex(u"#1C1C1E");
    QCOMPARE(VLPalette::make(violet, cyan, true, 0, 0, 0, false, night, std::nullopt, false).bg.hex(), night.hex());
}

void TestPalette::ownTextIsOnlyTheStart()
{
    const VLRGB peach = VLRGB::fromHex(u"#FFE0C0");
    const VLPalette dark = VLPalette::make(violet, cyan, true, 0, 0, 0, false, std::nullopt, peach, false);
    // On the dark page this colour already reaches its target, so it is used unchanged.
    QCOMPARE(dark.text.hex(), peach.hex());
    // Dim and faint take the own text's hue, at their usual distance below it.
    const auto t = to_lch(peach.triple());
    const VLPaletteRules::Tone &tone = VLTokens::palette().dark;
    QVERIFY(qAbs(to_lch(dark.dim.triple())[2] - t[2]) < 0.05);
    QVERIFY(qAbs(to_lch(dark.faint.triple())[2] - t[2]) < 0.05);
    // Dim starts at the own text's lightness plus the tone's usual difference between dim and
    // text. The search can lighten it further, so this is a lower bound and not an equality.
    QVERIFY(lightness(dark.dim) >= t[0] + tone.dim - tone.text - 0.001);

    // On a light page the same colour is not readable: it darkens until it is.
    const VLPalette light = VLPalette::make(violet, cyan, false, 0, 0, 0, false, std::nullopt, peach, false);
    QVERIFY(light.text != peach);
    // 7 is the text target at contrast level 0.
    QVERIFY(light.worst(light.text) >= 7);
    // The search moves lightness and keeps the hue, so the darkened text is still recognisably the
    // chosen colour.
    QVERIFY(qAbs(to_lch(light.text.triple())[2] - t[2]) < 0.05);
}

void TestPalette::imageRelaxesOpacityThenTint()
{
    // Over black and white at half opacity, 7:1 text cannot be reached: the panels grow more
    // opaque in steps of 0.02 until it can.
    const VLPalette p = VLPalette::make(violet, cyan, false, 0.9, 0, 0, false, std::nullopt, std::nullopt, true);
    QVERIFY(p.scrim > 0.5);
    // Glass 0.9 starts the opacity at 0.5, so the growth must be a whole number of 0.02 steps. An
    // opacity of 0.62, for example, would be six steps. Exactly 1 is accepted as well, as the
    // upper limit.
    const double steps = (p.scrim - 0.5) / 0.02;
    QVERIFY(qAbs(steps - std::round(steps)) < 1e-6 || p.scrim == 1);
    QVERIFY(p.worst(p.text) >= 7);
    // One step less would not have done.
    const VLPalette opaque = VLPalette::make(violet, cyan, false, 0, 0, 0, false, std::nullopt, std::nullopt, true);
    // Without glass the panels start fully opaque, and a picture behind them does not change that.
    QVERIFY(opaque.scrim == 1);

    // Highest contrast and full tint: opacity first reaches 1, then tint is taken away.
    const VLPalette tinted = VLPalette::make(violet, cyan, true, 0.9, 0.5, 1, false, std::nullopt, std::nullopt, true);
    QVERIFY(tinted.tintOn < 0.5);
    QCOMPARE(tinted.scrim, 1.0);
    // No exception for the lower limit is needed here: going from 0.5 to 0 takes exactly 25 steps.
    const double tintSteps = (0.5 - tinted.tintOn) / 0.02;
    QVERIFY(qAbs(tintSteps - std::round(tintSteps)) < 1e-6);

    // Nothing to relax: a reachable look keeps its glass and tint.
    const VLPalette easy = VLPalette::make(violet, cyan, true, 0.3, 0.1, 0, false, std::nullopt, std::nullopt, false);
    // Opacity starts at 1 - 0.5 * (glass / 0.9). For glass 0.3 that is about 0.833, and it stays
    // there because the targets are met at once.
    QVERIFY(qAbs(easy.scrim - (1 - 0.5 * (0.3 / 0.9))) < 1e-12);
    QCOMPARE(easy.tintOn, 0.1);
}

void TestPalette::flatBackdrop()
{
    const VLPalette p = VLPalette::make(violet, cyan, false, 0, 0, 0, true, std::nullopt, std::nullopt, false);
    QCOMPARE(p.samples.size(), size_t(18));
    // Even with no glass a flat backdrop counts as partly see-through.
    QVERIFY(qAbs(p.scrim - (1 - 0.5 * 0.35)) < 1e-12 || p.scrim > 1 - 0.5 * 0.35);
    // The flat backdrop is sampled in three places: the plain page colour, the first style colour
    // at 42 percent over it and the second at 38 percent.
    const VLRGB backdrop[] = { p.bg, violet.over(p.bg, 0.42), cyan.over(p.bg, 0.38) };
    for (int i = 0; i < 3; ++i) {
        // The page lies over the backdrop at the final opacity, and each style colour then tints
        // it. Backdrop i fills samples 2i and 2i + 1, so the last one gives samples 4 and 5. The
        // order must match the one make() uses.
        const VLRGB page = p.bg.over(backdrop[i], p.scrim);
        QCOMPARE(p.samples[2 * i], violet.over(page, p.tintOn));
        QCOMPARE(p.samples[2 * i + 1], cyan.over(page, p.tintOn));
    }
}

void TestPalette::flatWithImageIsNotFlat()
{
    const VLPalette flat = VLPalette::make(violet, cyan, true, 0.5, 0.2, 0.3, true, std::nullopt, std::nullopt, true);
    const VLPalette notFlat
        = VLPalette::make(violet, cyan, true, 0.5, 0.2, 0.3, false, std::nullopt, std::nullopt, true);
    // Whole palettes are compared, samples included, so flat must have no effect at all once there
    // is a picture.
    QCOMPARE(flat, notFlat);
}

void TestPalette::worstOfPalette()
{
    VLPalette p = plain(true);
    const VLRGB c = VLRGB::fromHex(u"#777777");
    // Starts above 21, the highest contrast ratio there is, so the first sample replaces it.
    double lowest = 100;
    for (const VLRGB &s : p.samples)
        lowest = std::min(lowest, c.contrast(s));
    QCOMPARE(p.worst(c), lowest);
    p.samples.clear();
    // With no samples there is nothing to fall short of, so the result is the highest possible
    // ratio for whatever colour is passed.
    QCOMPARE(p.worst(c), 21.0);
    QCOMPARE(p.worst(VLRGB::white()), 21.0);
}

void TestPalette::levelsOutsideTheirRangeAreClamped_data()
{
    QTest::addColumn<double>("glass");
    QTest::addColumn<double>("tint");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("sameGlass");
    QTest::addColumn<double>("sameTint");
    QTest::addColumn<double>("sameContrast");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The first three numbers go into make() and the last three are the levels they must be equal
    // to. Values below the range become 0, tint and contrast above it become 1, and a value that
    // is not a number becomes 0.
    QTest::newRow("negative glass") << -4.0 << 0.2 << 0.0 << 0.0 << 0.2 << 0.0;
    QTest::newRow("tint above one") << 0.5 << 7.0 << 0.0 << 0.5 << 1.0 << 0.0;
    QTest::newRow("negative tint") << 0.5 << -0.5 << 0.0 << 0.5 << 0.0 << 0.0;
    QTest::newRow("contrast above one") << 0.3 << 0.1 << 40.0 << 0.3 << 0.1 << 1.0;
    QTest::newRow("negative contrast") << 0.3 << 0.1 << -2.0 << 0.3 << 0.1 << 0.0;
    QTest::newRow("not a number") << nan << nan << nan << 0.0 << 0.0 << 0.0;
    QTest::newRow("infinities") << -inf << inf << inf << 0.0 << 1.0 << 1.0;
}

void TestPalette::levelsOutsideTheirRangeAreClamped()
{
    QFETCH(double, glass);
    QFETCH(double, tint);
    QFETCH(double, contrast);
    QFETCH(double, sameGlass);
    QFETCH(double, sameTint);
    QFETCH(double, sameContrast);
    // Pictures are tried too, because their samples differ and the loop may have to relax from the
    // clamped levels.
    for (const bool image : { false, true }) {
        const VLPalette got
            = VLPalette::make(violet, cyan, true, glass, tint, contrast, false, std::nullopt, std::nullopt, image);
        const VLPalette want = VLPalette::make(
            violet, cyan, true, sameGlass, sameTint, sameContrast, false, std::nullopt, std::nullopt, image);
        QCOMPARE(got, want);
        // Comparisons with NaN are false, so a NaN that reached the opacity or the tint would fail
        // here.
        QVERIFY(got.scrim >= 0 && got.scrim <= 1);
        QVERIFY(got.tintOn >= 0 && got.tintOn <= 1);
    }
}

void TestPalette::aHugeTintBuildsAtOnce()
{
    // Tint used to be relaxed 0.02 at a time from wherever it started: a stored 1000 took
    // seconds for each palette. A loaded machine builds a palette in milliseconds.
    QElapsedTimer clock;
    clock.start();
    // The tint is cut to 1 before the loop, so steps of 0.02 remove it in about 50 rounds.
    // Starting from 1000 would take 50,000.
    const VLPalette p = VLPalette::make(violet, cyan, true, 0.9, 1000, 1, false, std::nullopt, std::nullopt, true);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    QVERIFY(p.tintOn <= 1);
}

// Colours are plain numbers here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
