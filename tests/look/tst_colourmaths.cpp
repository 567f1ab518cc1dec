/*
 * Checks the VLRGB colour type and the VLPaletteCore functions beneath it, from hex and QColor
 * conversion through contrast and blending to the OKLCH search that makes a colour readable. VLRGB
 * carries three channels nominally in 0...1, while VLPaletteCore works on a bare Triple, so tests
 * cross over with triple() and fromTriple(). The ensure tests judge their results with contrast(),
 * to_lch() and from_lch(), so a fault in those shows up there as well. The tests share no state.
 */
#include "Velmora/look/VLRGB.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using VLPaletteCore::Triple;

// A slot ending in _data fills a table, and the slot of the same name without the suffix then runs
// once per row, so the two names must stay in step.
class TestColourMaths : public QObject
{
    Q_OBJECT

private slots:
    void hexParsing_data();
    void hexParsing();
    void hexRoundTrip();
    void hexClampsAndRoundsHalfAway_data();
    void hexClampsAndRoundsHalfAway();
    void nonFiniteChannelsCountAsZero();
    void fromColor();
    void contrastAndLuminance();
    void overBlendsWithoutClamping();
    void worstOfNoSamples();
    void ownDark_data();
    void ownDark();
    void lchRoundTrip_data();
    void lchRoundTrip();
    void fromLchClampsLightness();
    void fromLchGamutMapsChroma();
    void ensureDarkensToNeed();
    void ensureUnreachableEndsAtBound();
    void ensureWithoutSamples();
    void ensureWhite();
};

// The rows describe a parser that drops one leading #, reads the rest as a signed 64-bit hex
// number and keeps its low 24 bits. Anything else gives black, so a caller cannot tell bad input
// from #000000.
void TestColourMaths::hexParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");

    QTest::newRow("with #") << "#8C6BFF" << 140 << 107 << 255;
    QTest::newRow("without #") << "8C6BFF" << 140 << 107 << 255;
    QTest::newRow("lower case") << "#8c6bff" << 140 << 107 << 255;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    QTest::newRow("lone #") << "#" << 0 << 0 << 0;
    QTest::newRow("not hex") << "#GHIJKL" << 0 << 0 << 0;
    QTest::newRow("two #") << "##FFFFFF" << 0 << 0 << 0;
    QTest::newRow("# not first") << " #FFFFFF" << 0 << 0 << 0;
    QTest::newRow("space inside") << "#FF FFFF" << 0 << 0 << 0;
    QTest::newRow("trailing space") << "#FFFFFF " << 0 << 0 << 0;
    QTest::newRow("0x prefix") << "0xFFFFFF" << 0 << 0 << 0;
    // Three digits are not doubled: 0xFFF is 0x000FFF, which splits into 0x00, 0x0F and 0xFF, that
    // is 0, 15 and 255.
    QTest::newRow("short, no expansion") << "#FFF" << 0 << 15 << 255;
    QTest::newRow("ARGB keeps last six") << "#80112233" << 0x11 << 0x22 << 0x33;
    QTest::newRow("plus sign is a number") << "#+abcde" << 0x0a << 0xbc << 0xde;
    QTest::newRow("lone sign") << "#+" << 0 << 0 << 0;
    QTest::newRow("negative one") << "-1" << 255 << 255 << 255;
    QTest::newRow("sixteen digits") << "7FFFFFFFFF123456" << 0x12 << 0x34 << 0x56;
    // The limit is on the value, not the digit count: this exceeds 7FFFFFFFFFFFFFFF, while the 22
    // digits of the leading zeros row are worth only 255 and pass.
    QTest::newRow("beyond 64 bits signed") << "8000000000123456" << 0 << 0 << 0;
    QTest::newRow("seventeen digits") << "10000000000123456" << 0 << 0 << 0;
    QTest::newRow("leading zeros") << "00000000000000000000FF" << 0 << 0 << 255;
    QTest::newRow("full-width digit") << QStringLiteral("#ＦＦ") << 0 << 0 << 0;
}

void TestColourMaths::hexParsing()
{
    QFETCH(QString, text);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QCOMPARE(VLRGB::fromHex(text), VLRGB(r / 255.0, g / 255.0, b / 255.0));
}

void TestColourMaths::hexRoundTrip()
{
    const VLRGB c = VLRGB::fromHex(u"#8C6BFF");
    QCOMPARE(c, VLRGB(140 / 255.0, 107 / 255.0, 1));
    QCOMPARE(c.hex(), QStringLiteral("#8C6BFF"));
    QCOMPARE(VLRGB::fromHex("8C6BFF"), c);
    QCOMPARE(VLRGB::fromHex(QStringLiteral("#0a0b0c")).hex(), QStringLiteral("#0A0B0C"));
}

void TestColourMaths::hexClampsAndRoundsHalfAway_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("hex");

    QTest::newRow("clamped, 127.5 up") << 1.2 << -0.1 << 0.5 << "#FF0080";
    // Ties go away from zero: 0.5, 1.5 and 2.5 become 1, 2 and 3. Rounding ties to even would give
    // 0, 2 and 2.
    QTest::newRow("half of 1/255 rounds up") << 0.5 / 255 << 1.5 / 255 << 2.5 / 255 << "#010203";
    QTest::newRow("just under half") << 0.49 / 255 << 0.0 << 254.49 / 255 << "#0000FE";
    QTest::newRow("white and black") << 1.0 << 0.0 << 1.0 << "#FF00FF";
}

void TestColourMaths::hexClampsAndRoundsHalfAway()
{
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    QFETCH(QString, hex);
    QCOMPARE(VLRGB(r, g, b).hex(), hex);
}

void TestColourMaths::nonFiniteChannelsCountAsZero()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity counts as 0 too; it is not clamped to 1 as a large finite channel would be.
    const VLRGB c(nan, inf, -inf);
    QCOMPARE(c, VLRGB(0, 0, 0));
    QCOMPARE(c.hex(), QStringLiteral("#000000"));

    // Channels are public: a NaN written later still never reaches the integer conversion.
    VLRGB d(0.5, 0.5, 0.5);
    d.g = nan;
    QCOMPARE(d.hex(), QStringLiteral("#800080"));
    QVERIFY(d.color().isValid());

    // Gamut mapping of non-finite numbers still gives a colour inside 0...1.
    const Triple t = VLPaletteCore::from_lch(nan, nan, nan);
    // A NaN fails both comparisons, so the range check also proves that each channel is a number.
    for (double v : t)
        QVERIFY(v >= 0 && v <= 1);
}

// An invalid QColor, or one with an infinite channel, becomes mid grey. The VLRGB constructor
// differs: there a non-finite channel counts as 0.
void TestColourMaths::fromColor()
{
    const VLRGB c255 = VLRGB::fromColor(QColor(255, 0, 51));
    QCOMPARE(c255.hex(), QStringLiteral("#FF0033"));
    QVERIFY(qAbs(c255.b - 0.2) < 0.001);
    // Other colour models are converted to sRGB first.
    const VLRGB fromHsv = VLRGB::fromColor(QColor::fromHsvF(0, 1, 1));
    QCOMPARE(fromHsv.hex(), QStringLiteral("#FF0000"));
    QCOMPARE(VLRGB::fromColor(QColor()), VLRGB(0.5, 0.5, 0.5));
    const float inf = std::numeric_limits<float>::infinity();
    QCOMPARE(VLRGB::fromColor(QColor::fromRgbF(inf, 0, 0)), VLRGB(0.5, 0.5, 0.5));
    QCOMPARE(VLRGB::fromColor(QColor::fromRgbF(0, -inf, 0)), VLRGB(0.5, 0.5, 0.5));
    // Extended-range but finite channels are converted (clamped) into sRGB.
    QCOMPARE(VLRGB::fromColor(QColor::fromRgbF(1.5f, 0, 0)).hex(), QStringLiteral("#FF0000"));
    // And back: the colour carries the same channels at full opacity.
    const QColor c = VLRGB::fromHex(u"#8C6BFF").color();
    QCOMPARE(c.name(), QStringLiteral("#8c6bff"));
    QCOMPARE(c.alphaF(), 1.0f);
}

void TestColourMaths::contrastAndLuminance()
{
    const VLRGB white = VLRGB::white();
    const VLRGB black(0, 0, 0);
    QCOMPARE(white.luminance(), 1.0);
    QCOMPARE(black.luminance(), 0.0);
    QCOMPARE(white.contrast(black), 21.0);
    QCOMPARE(black.contrast(white), 21.0);
    const VLRGB violet = VLRGB::fromHex(u"#8C6BFF");
    QCOMPARE(violet.contrast(violet), 1.0);
    QCOMPARE(violet.contrast(white), white.contrast(violet));
    // #777777 is the well-known grey just below 4.5 against white.
    QVERIFY(qAbs(VLRGB::fromHex(u"#777777").contrast(white) - 4.478) < 0.001);
    QCOMPARE(VLPaletteCore::lum(violet.triple()), violet.luminance());
}

// Each channel is top * alpha + below * (1 - alpha). With alpha 2, red is 1 * 2 + 0 * -1 = 2 and
// blue is 0 * 2 + 1 * -1 = -1.
void TestColourMaths::overBlendsWithoutClamping()
{
    const VLRGB red(1, 0, 0);
    const VLRGB blue(0, 0, 1);
    QCOMPARE(red.over(blue, 1), red);
    QCOMPARE(red.over(blue, 0), blue);
    QCOMPARE(red.over(blue, 0.25), VLRGB(0.25, 0, 0.75));
    QCOMPARE(red.over(blue, 2), VLRGB(2, 0, -1));
}

// worst() returns the lowest contrast between the colour and the samples. With no samples it
// returns 99, above the real maximum of 21, so an empty list passes any reachable need.
void TestColourMaths::worstOfNoSamples()
{
    QCOMPARE(VLPaletteCore::worst(Triple { 0.5, 0.5, 0.5 }, std::span<const Triple>()), 99.0);
    QCOMPARE(VLPaletteCore::worst(Triple { 0.5, 0.5, 0.5 }, std::span<const VLRGB>()), 99.0);
    const std::vector<Triple> samples { { 1, 1, 1 }, { 0, 0, 0 }, { 0.5, 0.5, 0.5 } };
    QCOMPARE(VLPaletteCore::worst(Triple { 0, 0, 0 }, samples), 1.0);
    const std::vector<Triple> light { { 1, 1, 1 }, { 0.9, 0.9, 0.9 } };
    const double toWhite = VLRGB(0, 0, 0).contrast(VLRGB::white());
    const double toGrey = VLRGB(0, 0, 0).contrast(VLRGB(0.9, 0.9, 0.9));
    QCOMPARE(VLPaletteCore::worst(Triple { 0, 0, 0 }, light), std::min(toWhite, toGrey));
}

// The answer is a number, 1 for dark and 0 for light. The rows put the switch somewhere between
// #221E1C and #898786.
void TestColourMaths::ownDark_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("expected");
    QTest::newRow("dark tone lo") << "#221E1C" << 1.0;
    QTest::newRow("light tone lo") << "#898786" << 0.0;
    QTest::newRow("black") << "#000000" << 1.0;
    QTest::newRow("white") << "#FFFFFF" << 0.0;
}

void TestColourMaths::ownDark()
{
    QFETCH(QString, hex);
    QFETCH(double, expected);
    QCOMPARE(VLPaletteCore::own_dark(VLRGB::fromHex(hex).triple()), expected);
}

// Greys have almost no chroma, so their hue means nothing and must not upset the way back. Pure
// primaries sit on the gamut's edge, where a rounding error could trigger a needless chroma cut.
void TestColourMaths::lchRoundTrip_data()
{
    QTest::addColumn<QString>("hex");
    for (const char *hex : { "#8C6BFF", "#40C7F2", "#34C759", "#FFCC00", "#FF3B30", "#0A84FF", "#000000", "#FFFFFF",
             "#808080", "#FF0000", "#00FF00", "#0000FF" })
        QTest::newRow(hex) << QString::fromLatin1(hex);
}

void TestColourMaths::lchRoundTrip()
{
    QFETCH(QString, hex);
    const VLRGB c = VLRGB::fromHex(hex);
    const Triple lch = VLPaletteCore::to_lch(c.triple());
    const VLRGB back = VLRGB::fromTriple(VLPaletteCore::from_lch(lch[0], lch[1], lch[2]));
    QCOMPARE(back.hex(), hex);
    // One hex step is about 0.0039, so this bound catches drift that rounding to eight bits would
    // hide.
    QVERIFY(qAbs(back.r - c.r) < 0.001 && qAbs(back.g - c.g) < 0.001 && qAbs(back.b - c.b) < 0.001);
}

void TestColourMaths::fromLchClampsLightness()
{
    QCOMPARE(VLRGB::fromTriple(VLPaletteCore::from_lch(1.2, 0, 0)).hex(), QStringLiteral("#FFFFFF"));
    QCOMPARE(VLRGB::fromTriple(VLPaletteCore::from_lch(-0.3, 0, 0)).hex(), QStringLiteral("#000000"));
    // Reference points of the OKLab space: white has L 1, pure red L 0.628, C 0.258, h 29.2 degrees.
    const Triple white = VLPaletteCore::to_lch({ 1, 1, 1 });
    QVERIFY(qAbs(white[0] - 1) < 0.001 && white[1] < 0.001);
    const Triple red = VLPaletteCore::to_lch({ 1, 0, 0 });
    QVERIFY(qAbs(red[0] - 0.628) < 0.001);
    QVERIFY(qAbs(red[1] - 0.2577) < 0.001);
    QVERIFY(qAbs(red[2] * 180 / std::numbers::pi - 29.23) < 0.01);
}

void TestColourMaths::fromLchGamutMapsChroma()
{
    // Lightness 0.7 with chroma 0.4 is outside sRGB at every hue. The 72 steps of 5 degrees start
    // at -180 and end at 175, so no hue is tried twice.
    for (int i = 0; i < 72; ++i) {
        const double h = -std::numbers::pi + i * std::numbers::pi / 36;
        const Triple rgb = VLPaletteCore::from_lch(0.7, 0.4, h);
        for (double v : rgb)
            QVERIFY2(v >= 0 && v <= 1, qPrintable(QString::number(h)));
        const Triple lch = VLPaletteCore::to_lch(rgb);
        // The chroma only shrinks, by whole steps of 0.92: it lands on (or, after the final clamp,
        // next to) 0.4 * 0.92^n for some n of 1...23.
        QVERIFY(lch[1] < 0.4);
        double nearest = 1;
        // One step gives 0.368, and 23 steps give about 0.059.
        for (int n = 1; n <= 23; ++n)
            nearest = std::min(nearest, qAbs(lch[1] - 0.4 * std::pow(0.92, n)));
        QVERIFY2(nearest < 0.01, qPrintable(QString::number(h)));
        QVERIFY2(qAbs(lch[0] - 0.7) < 0.01, qPrintable(QString::number(h)));
    }
    // A colour already inside the gamut keeps its chroma.
    const Triple mild = VLPaletteCore::to_lch(VLRGB::fromHex(u"#8C6BFF").triple());
    const Triple back = VLPaletteCore::to_lch(VLPaletteCore::from_lch(mild[0], mild[1], mild[2]));
    QVERIFY(qAbs(back[1] - mild[1]) < 0.001);
}

// ensure() keeps the hue and moves the lightness, down for false and up for true, until the lowest
// contrast against the samples reaches the need. The result pairs the colour with met.
void TestColourMaths::ensureDarkensToNeed()
{
    const VLRGB light = VLRGB::fromHex(u"#9AD8FF");
    const VLRGB white = VLRGB::white();
    // The start must fall short, or ensure() would return it at once and no walk would be tested.
    QVERIFY(light.contrast(white) < 4.5);
    const VLFound found = light.ensure(std::span<const VLRGB>(&white, 1), 4.5, false);
    QVERIFY(found.met);
    QVERIFY(found.color.contrast(white) >= 4.5);
    const Triple start = VLPaletteCore::to_lch(light.triple());
    const Triple end = VLPaletteCore::to_lch(found.color.triple());
    QVERIFY(end[0] < start[0]);
    QVERIFY(qAbs(end[2] - start[2]) < 0.01);
    // It stops at the first step that reaches the need: one step lighter would not.
    const VLRGB lighter = VLRGB::fromTriple(VLPaletteCore::from_lch(end[0] + 0.01, start[1], start[2]));
    QVERIFY(lighter.contrast(white) < 4.5);
}

// A need of 30 is above the maximum of 21, so the walk runs out of lightness. The caller still
// gets a colour, and only met says that it falls short.
void TestColourMaths::ensureUnreachableEndsAtBound()
{
    const VLRGB black(0, 0, 0);
    const VLFound found = VLRGB::fromHex(u"#8C6BFF").ensure(std::span<const VLRGB>(&black, 1), 30, true);
    QVERIFY(!found.met);
    QVERIFY(qAbs(VLPaletteCore::to_lch(found.color.triple())[0] - 1) < 0.01);
    QVERIFY(found.color.contrast(black) > 20);

    // Downwards it ends at black.
    const VLRGB white = VLRGB::white();
    const VLFound down = VLRGB::fromHex(u"#8C6BFF").ensure(std::span<const VLRGB>(&white, 1), 30, false);
    QVERIFY(!down.met);
    // Lightness 0 with the start's chroma is out of gamut even after every reduction, so the
    // clamped result is black to within a few units of blue.
    QVERIFY(down.color.luminance() < 0.001);
}

void TestColourMaths::ensureWithoutSamples()
{
    const VLRGB c = VLRGB::fromHex(u"#40C7F2");
    // No samples measure as 99, so any need up to that is met at once, at the start colour.
    const VLFound found = c.ensure({}, 21, true);
    QVERIFY(found.met);
    QCOMPARE(found.color.hex(), c.hex());
    // 100 is above 99, so even an empty list falls short and the walk runs down to black.
    const VLFound beyond = c.ensure({}, 100, false);
    QVERIFY(!beyond.met);
    QVERIFY(beyond.color.luminance() < 0.001);
}

// ensureWhite() matches ensure() against white alone, going darker. It returns just the colour, so
// the caller has to measure whether the need was met.
void TestColourMaths::ensureWhite()
{
    const VLRGB c = VLRGB::fromHex(u"#40C7F2");
    const VLRGB white = VLRGB::white();
    const VLRGB fill = c.ensureWhite(4.6);
    QVERIFY(fill.contrast(white) >= 4.6);
    QCOMPARE(fill, c.ensure(std::span<const VLRGB>(&white, 1), 4.6, false).color);
    // Already dark enough: it stays put.
    QCOMPARE(VLRGB::fromHex(u"#1A237E").ensureWhite(4.6).hex(), QStringLiteral("#1A237E"));
}

// No GUI application is needed, since QColor works without one. The .moc include must come after
// the Q_OBJECT class defined above.
QTEST_GUILESS_MAIN(TestColourMaths)
#include "tst_colourmaths.moc"
