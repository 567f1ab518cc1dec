/*
 * Checks the shared palette box and the live colours that read it: what they give for light and
 * dark, whether a new store reaches colours made earlier, and whether reads stay whole while
 * another thread stores. Every test works on the one VLPaletteBox::shared(), so a test that needs
 * other palettes stores them and cleanup() puts the default pair back. Flat grey palettes make the
 * shade read back tell which half of which store was used. The first test reads the box before any
 * store, so it must stay first in the declaration order, which is the order Qt Test runs.
 */
#include "Velmora/look/PaletteBox.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// startsWithDefaultPalettes() compares whole palettes, so these arguments must match the ones
// behind the box's initial pair.
VLPalette defaultPalette(bool dark)
{
    return VLPalette::make(VLRGB::fromHex(u"#8C6BFF"), VLRGB::fromHex(u"#40C7F2"), dark, 0, 0, 0, false, std::nullopt,
        std::nullopt, false);
}

// A palette whose every role is one flat colour, so a read shows at once which palette it saw.
VLPalette marked(double v)
{
    VLPalette p;
    for (VLRGB VLPalette::*role :
        { &VLPalette::bg, &VLPalette::surface, &VLPalette::raised, &VLPalette::text, &VLPalette::dim, &VLPalette::faint,
            &VLPalette::accent, &VLPalette::accent2, &VLPalette::fillA, &VLPalette::fillB, &VLPalette::line,
            &VLPalette::good, &VLPalette::warn, &VLPalette::bad, &VLPalette::idle, &VLPalette::info, &VLPalette::busy })
        p.*role = VLRGB(v, v, v);
    // The samples share the grey of the roles, which lets readersSeeWholePalettes() compare each
    // of them with bg.
    p.samples = VLRGBList(12, VLRGB(v, v, v));
    return p;
}

} // namespace

class TestPaletteBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void startsWithDefaultPalettes();
    void liveColourFollowsAppearanceAndBox();
    void dimAndFaintShowTheSameColour();
    void toneByExactName_data();
    void toneByExactName();
    void readableLightensOnDarkPalette();
    void readableDarkensOnLightPaletteWithSoftness();
    void ink_data();
    void ink();
    void lockIsNotHeldWhileColoursResolve();
    void readersSeeWholePalettes();
    void madeWhenFirstReadAndOnlyTheLast();
};

// Qt Test calls this after each test function and after each data row. The two readable tests
// depend on it: they take their expectations from defaultPalette() and store nothing themselves.
void TestPaletteBox::cleanup()
{
    VLPaletteBox::shared().set(defaultPalette(false), defaultPalette(true));
}

void TestPaletteBox::startsWithDefaultPalettes()
{
    // Before anything has been stored, live colours draw from the default style colours.
    QCOMPARE(VLPaletteBox::shared().l(), defaultPalette(false));
    QCOMPARE(VLPaletteBox::shared().d(), defaultPalette(true));
    QCOMPARE(vlDim().rgb(true), defaultPalette(true).dim);
    QCOMPARE(vlDim().resolve(false), defaultPalette(false).dim.color());
}

void TestPaletteBox::liveColourFollowsAppearanceAndBox()
{
    // The function is kept and run at each read, not here. That is why the reads below give 0.2 or
    // 0.8, although this line comes before the store.
    const VLLiveColor accent = vlLive([](const VLPalette &p) { return p.accent; });
    VLPaletteBox::shared().set(marked(0.2), marked(0.8));
    QCOMPARE(accent.rgb(false), VLRGB(0.2, 0.2, 0.2));
    QCOMPARE(accent.rgb(true), VLRGB(0.8, 0.8, 0.8));
    // A colour made before the change follows the box without being rebuilt.
    VLPaletteBox::shared().set(marked(0.3), marked(0.6));
    QCOMPARE(accent.rgb(true), VLRGB(0.6, 0.6, 0.6));
    // The names are compared, so the match is to eight bits per channel and does not depend on how
    // QColor rounds 0.3 internally.
    const QColor drawn = accent.resolve(false);
    QCOMPARE(drawn.alphaF(), 1.0f);
    QCOMPARE(drawn.name(), VLRGB(0.3, 0.3, 0.3).color().name());
    // A default-made colour has no function and draws black rather than failing.
    QVERIFY(VLLiveColor().isNull());
    QCOMPARE(VLLiveColor().rgb(true), VLRGB());
}

void TestPaletteBox::dimAndFaintShowTheSameColour()
{
    VLPalette light = marked(0.2);
    // Red sets faint apart from the grey dim. If vlFaint() read the faint role, the light read
    // below would give (0.9, 0, 0) instead of 0.2 grey.
    light.faint = VLRGB(0.9, 0, 0);
    VLPaletteBox::shared().set(light, marked(0.7));
    QCOMPARE(vlFaint().rgb(false), light.dim);
    QCOMPARE(vlFaint().rgb(false), vlDim().rgb(false));
    QCOMPARE(vlFaint().rgb(true), vlDim().rgb(true));
    // Comparing addresses shows that repeated calls return one shared object, not a fresh colour
    // each time.
    QCOMPARE(&vlDim(), &vlDim());
}

void TestPaletteBox::toneByExactName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("follows");
    for (const char *name : { "good", "warn", "bad", "idle", "info", "busy" })
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // The lookup is case-sensitive, so "Good" takes the fallback just as an unknown or empty name
    // does.
    QTest::newRow("capital") << "Good" << false;
    QTest::newRow("unknown") << "ok" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPaletteBox::toneByExactName()
{
    QFETCH(QString, name);
    QFETCH(bool, follows);
    VLPalette p = marked(0.5);
    // The six roles differ from each other, so a name wired to the wrong role cannot pass. The
    // same palette is stored for light and dark, which leaves the name as the only thing that
    // varies.
    p.good = VLRGB(0, 1, 0);
    p.warn = VLRGB(1, 1, 0);
    p.bad = VLRGB(1, 0, 0);
    p.idle = VLRGB(0.5, 0.5, 0.5);
    p.info = VLRGB(0, 0, 1);
    p.busy = VLRGB(1, 0, 1);
    VLPaletteBox::shared().set(p, p);
    // The second argument is what an unmatched name draws. It equals none of the six role colours,
    // so the two outcomes cannot be confused.
    const VLRGB drawn = vlTone(name, QStringLiteral("#34C759")).rgb(false);
    if (!follows) {
        QCOMPARE(drawn.hex(), QStringLiteral("#34C759"));
        return;
    }
    const QHash<QString, VLRGB> roles { { "good", p.good }, { "warn", p.warn }, { "bad", p.bad }, { "idle", p.idle },
        { "info", p.info }, { "busy", p.busy } };
    QCOMPARE(drawn, roles.value(name));
}

void TestPaletteBox::readableLightensOnDarkPalette()
{
    const VLPalette d = defaultPalette(true);
    QVERIFY(d.bg.luminance() < 0.2);
    const VLRGB blue = VLRGB::fromHex(u"#2040A0");
    // Guards the test itself: the blue has to miss the 4.65 limit at first, or the lift below
    // would have nothing to do.
    QVERIFY(d.worst(blue) < 4.65);
    const VLRGB drawn = vlReadable(blue, 0).rgb(true);
    QVERIFY(d.worst(drawn) >= 4.65);
    QVERIFY(drawn.luminance() > blue.luminance());
    // Already readable: unchanged.
    QCOMPARE(vlReadable(VLRGB::fromHex(u"#F0F0F0"), 0).rgb(true).hex(), QStringLiteral("#F0F0F0"));
}

void TestPaletteBox::readableDarkensOnLightPaletteWithSoftness()
{
    const VLPalette l = defaultPalette(false);
    const VLRGB orange = VLRGB::fromHex(u"#FF9500");
    const double soft = 0.18;
    // With a softness above zero the text sits on a chip tinted with its own original colour. The
    // limit must therefore hold against the untouched orange laid over a sample, not against the
    // darkened result.
    const VLRGB drawn = vlReadable(orange, soft).rgb(false);
    QVERIFY(drawn.luminance() < orange.luminance());
    // Measured against the chip: the colour itself laid over each sample.
    for (const VLRGB &s : l.samples)
        QVERIFY(drawn.contrast(orange.over(s, soft)) >= 4.65);
}

void TestPaletteBox::ink_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("prominent");
    QTest::addColumn<QString>("expected"); // "dim", "faint", "none" or an #AARRGGBB colour

    QTest::newRow("secondary, light") << 1 << false << false << "dim";
    QTest::newRow("secondary, dark") << 1 << true << false << "dim";
    QTest::newRow("tertiary, dark") << 2 << true << false << "faint";
    // On a prominent row the palette is not used: the ink is white with an alpha of 0xd9 =
    // 217/255, about 0.85, for level 1, and 0xb8 = 184/255, about 0.72, for level 2.
    QTest::newRow("secondary, selected row") << 1 << true << true << "#d9ffffff";
    QTest::newRow("tertiary, selected row") << 2 << false << true << "#b8ffffff";
    // Levels 0, 3 and 4 give no colour at all, so the caller gets an empty optional and not a
    // default QColor.
    QTest::newRow("primary") << 0 << true << false << "none";
    QTest::newRow("primary, selected row") << 0 << true << true << "none";
    QTest::newRow("quaternary") << 3 << false << false << "none";
    QTest::newRow("quinary") << 4 << false << false << "none";
}

void TestPaletteBox::ink()
{
    QFETCH(int, level);
    QFETCH(bool, dark);
    QFETCH(bool, prominent);
    QFETCH(QString, expected);

    VLPaletteBox::shared().set(marked(0.2), marked(0.7));
    const VLInk ink(static_cast<VLInkLevel>(level));
    QCOMPARE(ink.level(), unsigned(level));
    const std::optional<QColor> drawn = ink.resolve(dark, prominent);
    if (expected == u"none") {
        QVERIFY(!drawn);
        return;
    }
    // Must come before the dereferences below, since an empty optional has no colour to read.
    QVERIFY(drawn);
    const VLPalette p = dark ? marked(0.7) : marked(0.2);
    if (expected == u"dim")
        QCOMPARE(*drawn, p.dim.color());
    else if (expected == u"faint")
        QCOMPARE(*drawn, p.faint.color());
    else
        QCOMPARE(drawn->name(QColor::HexArgb), expected);
}

void TestPaletteBox::lockIsNotHeldWhileColoursResolve()
{
    // A palette function that itself reads the box would deadlock if the lock were still held.
    const VLLiveColor nested = vlLive([](const VLPalette &p) {
        const VLPalette other = VLPaletteBox::shared().d();
        return p.text.over(other.text, 0.5);
    });
    std::atomic<bool> done = false;
    // The read runs on its own thread so that a deadlock shows up as a timeout after 5000 ms
    // instead of hanging the test thread.
    std::thread reader([&] {
        nested.rgb(false);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    // nested and done are captured by reference, so the thread has to end before they go out of
    // scope.
    reader.join();
}

void TestPaletteBox::readersSeeWholePalettes()
{
    // Writers store pairs (v, 1 - v); readers on other threads must never see a palette made of
    // two different stores.
    VLPaletteBox::shared().set(marked(0), marked(1));
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    // Runs on all four reader threads at once, hence the atomic counter. Within one stored palette
    // every sample and busy equal bg, so any difference means that parts of two stores were mixed.
    const VLLiveColor probe = vlLive([&](const VLPalette &p) {
        for (const VLRGB &s : p.samples)
            if (s != p.bg)
                ++torn;
        if (p.busy != p.bg)
            ++torn;
        return p.bg;
    });
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&, i] {
            // Readers 0 and 2 read the dark half, 1 and 3 the light half, so both are read while
            // stores go on.
            while (!stop)
                probe.rgb(i % 2 == 0);
        });
    for (int i = 0; i < 2000; ++i) {
        // v runs through 0.00 to 0.99 twenty times, so neighbouring stores always differ and a
        // mixed read would show. For example, i = 125 stores 0.25 for light and 0.75 for dark.
        const double v = (i % 100) / 100.0;
        VLPaletteBox::shared().set(marked(v), marked(1 - v));
    }
    // The readers loop until this is set, so it must precede the joins; the counter is read only
    // after all of them have ended.
    stop = true;
    for (std::thread &t : readers)
        t.join();
    QCOMPARE(torn.load(), 0);
}

void TestPaletteBox::madeWhenFirstReadAndOnlyTheLast()
{
    // A look set field by field before anything draws: only the last maker runs, once, at the
    // first read, and its palettes are the ones every reader sees.
    int first = 0;
    int last = 0;
    VLPaletteBox::shared().setMaker([&first] {
        ++first;
        return std::make_pair(marked(0.1), marked(0.9));
    });
    // Replaces the first maker before anything has read the box, so first must stay 0 to the end.
    VLPaletteBox::shared().setMaker([&last] {
        ++last;
        return std::make_pair(marked(0.2), marked(0.8));
    });
    QCOMPARE(last, 0);
    // This first read runs the maker. It yields both halves in one call, so the d() below finds
    // its palette ready and last stays at 1.
    QCOMPARE(VLPaletteBox::shared().l(), marked(0.2));
    QCOMPARE(VLPaletteBox::shared().d(), marked(0.8));
    QCOMPARE(vlDim().rgb(true), VLRGB(0.8, 0.8, 0.8));
    QCOMPARE(first, 0);
    QCOMPARE(last, 1);

    // A stored pair replaces a maker that never ran.
    VLPaletteBox::shared().setMaker([&first] {
        ++first;
        return std::make_pair(marked(0.1), marked(0.9));
    });
    // Storing a pair also drops the waiting maker. That matters here because the maker holds a
    // reference to a local counter and must not stay in the box after the test returns.
    VLPaletteBox::shared().set(marked(0.3), marked(0.7));
    QCOMPARE(VLPaletteBox::shared().palette(false), marked(0.3));
    QCOMPARE(first, 0);
}

// Starts a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestPaletteBox)
#include "tst_palettebox.moc"
