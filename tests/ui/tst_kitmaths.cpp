/*
 * Compares the kit's painting arithmetic with fixed numbers: signal levels and colours, veil and
 * panel opacities, button metrics, rounded shapes, picture fitting, blurring, toning and font
 * sizes. Most tests pass values in and compare what comes back; the capsule, blur and toning tests
 * work on small in-memory images and read single pixels. No widget is created, so a core
 * application is enough. The one shared state is the language, which cleanup() puts back after
 * every row.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/KitImage.h"
#include "Velmora/ui/Signal.h"
#include "platform/PreferredLanguages.h"

#include <QPainter>
#include <QTest>

// The sizes, opacities, thresholds and shapes the kit's views paint with.
class TestKitMaths : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void signal_data();
    void signal();
    void signalWordsFollowLanguage();

    void veil_data();
    void veil();

    void panelFillAtContrast_data();
    void panelFillAtContrast();
    void strokeInsideInsetsByHalfTheWidth();
    void buttons();
    void scalingNeverGoesNegative();

    void litBars_data();
    void litBars();
    void barSizes();

    void wallWords_data();
    void wallWords();

    void radiusZeroIsSquare();
    void continuousCornerStaysInsideTheCircularOne();
    void continuousCornerIsSymmetric();
    void hugeRadiusIsCapped();
    void tintedCapsuleScalesTheTintsOwnOpacity();

    void aspectFill_data();
    void aspectFill();
    void aspectFitCentres();

    void blurKeepsOpaqueEdges();
    void blurSpreadsAnEdge();
    void tonedIsOneColour();

    void scaledFontPixels_data();
    void scaledFontPixels();
};

// Runs after every row, also a failed one, so a language or preference set by
// signalWordsFollowLanguage() can't leak into later tests.
void TestKitMaths::cleanup()
{
    PreferredLanguages::setForTesting(std::nullopt);
    VL::resetForTesting();
}

// Each limit is tested on both of its sides: the level drops between -55 and -56, -65 and -66, -75
// and -76, and -85 and -86. The tone has limits of its own and turns from warn to bad between -78
// and -79, in the middle of level 1. Levels 1 and 0 share one word.
void TestKitMaths::signal_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("tone");
    QTest::addColumn<QString>("key");

    const int good = int(VLSignal::Tone::Good), warn = int(VLSignal::Tone::Warn), bad = int(VLSignal::Tone::Bad);
    QTest::newRow("positive") << 12 << 4 << good << "signal.excellent";
    QTest::newRow("zero") << 0 << 4 << good << "signal.excellent";
    QTest::newRow("-55") << -55 << 4 << good << "signal.excellent";
    QTest::newRow("-56") << -56 << 3 << good << "signal.good";
    QTest::newRow("-65") << -65 << 3 << good << "signal.good";
    QTest::newRow("-66") << -66 << 2 << warn << "signal.fair";
    QTest::newRow("-75") << -75 << 2 << warn << "signal.fair";
    QTest::newRow("-76") << -76 << 1 << warn << "signal.weak";
    QTest::newRow("-78") << -78 << 1 << warn << "signal.weak";
    QTest::newRow("-79") << -79 << 1 << bad << "signal.weak";
    QTest::newRow("-85") << -85 << 1 << bad << "signal.weak";
    QTest::newRow("-86") << -86 << 0 << bad << "signal.weak";
    QTest::newRow("very weak") << -120 << 0 << bad << "signal.weak";
}

void TestKitMaths::signal()
{
    QFETCH(int, rssi);
    QFETCH(int, level);
    QFETCH(int, tone);
    QFETCH(QString, key);
    QCOMPARE(VLSignal::level(rssi), level);
    QCOMPARE(int(VLSignal::tone(rssi)), tone);
    QCOMPARE(VLSignal::wordKey(rssi), key);

    const VLStatusColors &status = VLTokens::status();
    // The colour has to be the status colour that belongs to the tone, not to the level: -78 and
    // -79 both have level 1 but differ in colour.
    const VLLiveColor expected = tone == int(VLSignal::Tone::Good)
        ? status.good
        : (tone == int(VLSignal::Tone::Warn) ? status.warn : status.bad);
    // A live colour has a value for each scheme, so both are resolved and compared.
    for (bool dark : { false, true })
        QCOMPARE(VLSignal::color(rssi).resolve(dark), expected.resolve(dark));
}

void TestKitMaths::signalWordsFollowLanguage()
{
    // An empty list means that no language is preferred, and the reset makes the strings start
    // over from it. The words then come in Russian, and setLanguage() has to change them without
    // another reset.
    PreferredLanguages::setForTesting(QStringList {});
    VL::resetForTesting();
    QCOMPARE(VLSignal::words(-50), QStringLiteral("отличный"));
    QCOMPARE(VLSignal::words(-80), QStringLiteral("слабый"));
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VLSignal::words(-50), QStringLiteral("excellent"));
    QCOMPARE(VLSignal::words(-60), QStringLiteral("good"));
    QCOMPARE(VLSignal::words(-70), QStringLiteral("fair"));
    QCOMPARE(VLSignal::words(-90), QStringLiteral("weak"));
}

// Each row gives the colours the veil must produce over pure black and over pure white. Two such
// results are enough to work out both its opacity and its own colour.
void TestKitMaths::veil_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("overBlack");
    QTest::addColumn<QString>("overWhite");
    QTest::newRow("light") << false << "#898786"
                           << "#F3F0EF";
    QTest::newRow("dark") << true << "#221E1C"
                          << "#B5B4B2";
}

// Over black a veil of opacity a and colour c gives a × c, over white a × c + (1 - a), so the
// difference of the two results is 1 - a. In light red that is 243 - 137 = 106, hence a = 1 -
// 106/255 = 0.584 and c = (137/255) / 0.584 = 0.92.
void TestKitMaths::veil()
{
    QFETCH(bool, dark);
    QFETCH(QString, overBlack);
    QFETCH(QString, overWhite);
    const VLKit::Veil v = VLKit::snapshotVeil(dark);
    if (!dark) {
        QVERIFY(qAbs(v.a - (1 - 106.0 / 255)) < 1e-9);
        QVERIFY(qAbs(v.a - 0.584) < 0.001);
        QVERIFY(qAbs(v.r - 0.92) < 0.001);
    }
    // Exact in red over both ends; green and blue use red's opacity, so they land close.
    const VLRGB black = VLRGB::fromHex(overBlack), white = VLRGB::fromHex(overWhite);
    QVERIFY(qAbs(v.a * v.r - black.r) < 1e-9);
    QVERIFY(qAbs(v.a * v.r + (1 - v.a) - white.r) < 1e-9);
    // Dark green shows the largest gap: its ends are 150 apart where red's are 147, a difference
    // of 3/255 or about 0.012, which fits within 0.02.
    QVERIFY(qAbs(v.a * v.g - black.g) < 0.02);
    QVERIFY(qAbs(v.a * v.b + (1 - v.a) - white.b) < 0.02);
    // QColor gives its opacity as a float, so the double is narrowed before comparing.
    QCOMPARE(v.color().alphaF(), float(v.a));
}

// The border gains 0.30 in opacity and 1 in width from contrast 0 to 1, evenly: light at 0.5 gives
// 0.10 + 0.15 = 0.25 and a width of 1.5. The highlight's inset is the border's width less 0.5,
// while its top and bottom opacities follow the scheme alone.
void TestKitMaths::panelFillAtContrast_data()
{
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("border");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("inset");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("normal, dark") << 0.0 << true << 0.12 << 1.0 << 0.5 << 0.22 << 0.04;
    QTest::newRow("normal, light") << 0.0 << false << 0.10 << 1.0 << 0.5 << 0.9 << 0.25;
    QTest::newRow("highest, dark") << 1.0 << true << 0.42 << 2.0 << 1.5 << 0.22 << 0.04;
    QTest::newRow("half, light") << 0.5 << false << 0.25 << 1.5 << 1.0 << 0.9 << 0.25;
}

void TestKitMaths::panelFillAtContrast()
{
    QFETCH(double, contrast);
    QFETCH(bool, dark);
    QFETCH(double, border);
    QFETCH(double, width);
    QFETCH(double, inset);
    QFETCH(double, top);
    QFETCH(double, bottom);
    const VLKit::PanelFillStyle s = VLKit::panelFill(contrast, dark);
    QCOMPARE(s.fillOpacity, 0.62);
    QVERIFY(qFuzzyCompare(s.borderOpacity, border));
    QCOMPARE(s.borderWidth, width);
    QCOMPARE(s.highlightInset, inset);
    QCOMPARE(s.highlightWidth, 1.0);
    QCOMPARE(s.highlightTop, top);
    QCOMPARE(s.highlightBottom, bottom);
}

// A pen paints half its width to each side of its path. Moved in by 1, a stroke of width 2 ends
// exactly on the outer rectangle, and the radius shrinks by the same 1 to stay parallel.
void TestKitMaths::strokeInsideInsetsByHalfTheWidth()
{
    const auto s = VLKit::strokeInside(QRectF(0, 0, 100, 40), 18, 2);
    QCOMPARE(s.rect, QRectF(1, 1, 98, 38));
    QCOMPARE(s.radius, 17.0);
    // 1 - 3 would be -2; a radius stops at zero.
    QCOMPARE(VLKit::inset(QRectF(0, 0, 10, 10), 1, 3).radius, 0.0);
}

// Paddings and radii are base sizes times the given factors: 16 × 1.2 across for the primary
// button, 12 × 0.75 = 9 for the secondary, and a radius of 10 × 1.8 = 18.
void TestKitMaths::buttons()
{
    const auto up = VLKit::primaryButton(1.2, 0.5, false);
    QCOMPARE(up.padX, 16 * 1.2);
    QCOMPARE(up.padY, 9 * 1.2);
    QCOMPARE(up.radius, 5.0);
    QCOMPARE(up.opacity, 1.0);
    QCOMPARE(up.shadowRadius, 8.0);
    // Pressing may change the opacity and the shadow only. Were the padding or the radius to
    // change too, the button would alter its shape under the pointer.
    const auto down = VLKit::primaryButton(1.2, 0.5, true);
    QCOMPARE(down.padX, up.padX);
    QCOMPARE(down.radius, up.radius);
    QCOMPARE(down.opacity, 0.75);
    QCOMPARE(down.shadowRadius, 2.0);
    QCOMPARE(down.shadowOpacity, 0.35);
    QCOMPARE(down.shadowOffsetY, 3.0);

    const auto second = VLKit::secondaryButton(0.75, 1.8, 0.5, false);
    QCOMPARE(second.padX, 9.0);
    QCOMPARE(second.padY, 6.0);
    QCOMPARE(second.radius, 18.0);
    QCOMPARE(second.backgroundOpacity, 0.62);
    QVERIFY(qFuzzyCompare(second.borderOpacity, 0.25));
    QCOMPARE(second.opacity, 1.0);
    QCOMPARE(VLKit::secondaryButton(1, 1, 0, true).backgroundOpacity, 1.0);

    QVERIFY(qFuzzyCompare(VLKit::chipOpacity(0), 0.12));
    QVERIFY(qFuzzyCompare(VLKit::chipOpacity(1), 0.20));
}

// A factor of zero or less gives 0, so a negative radius can't reach the painting code.
void TestKitMaths::scalingNeverGoesNegative()
{
    QCOMPARE(VLKit::corner(18, 0), 0.0);
    QCOMPARE(VLKit::corner(18, -1), 0.0);
    QCOMPARE(VLKit::space(10, 0), 0.0);
    QCOMPARE(VLKit::space(10, 1.3), 13.0);
}

// Levels outside 0 to 4 are held at the nearer end: -3 lights none and 9 lights four.
void TestKitMaths::litBars_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("lit");
    QTest::newRow("below") << -3 << 0;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("all") << 4 << 4;
    QTest::newRow("above") << 9 << 4;
}

void TestKitMaths::litBars()
{
    QFETCH(int, level);
    QFETCH(int, lit);
    QCOMPARE(VLKit::litBars(level), lit);
    // litBars() and barLit() must agree for every bar, for they answer the same question in two
    // ways: at level 2 bars 0 and 1 are lit, 2 and 3 are not.
    for (int i = 0; i < VLKit::signalBarCount; ++i)
        QCOMPARE(VLKit::barLit(i, level), i < lit);
}

// Four bars of width 4 take 16 of the total 22, which leaves three gaps of 2. The total height is
// that of the last bar, 14.
void TestKitMaths::barSizes()
{
    QCOMPARE(VLKit::barSize(0), QSizeF(4, 5));
    QCOMPARE(VLKit::barSize(3), QSizeF(4, 14));
    QCOMPARE(VLKit::signalBarsSize(), QSizeF(22, 14));
}

// The words are matched exactly, capitals included; whatever doesn't match falls back to the
// gradient.
void TestKitMaths::wallWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("wall");
    QTest::newRow("white") << "white" << int(VLKit::Wall::White);
    QTest::newRow("black") << "black" << int(VLKit::Wall::Black);
    QTest::newRow("capital") << "White" << int(VLKit::Wall::Gradient);
    QTest::newRow("empty") << "" << int(VLKit::Wall::Gradient);
    QTest::newRow("other") << "aurora" << int(VLKit::Wall::Gradient);
}

void TestKitMaths::wallWords()
{
    QFETCH(QString, word);
    QFETCH(int, wall);
    QCOMPARE(int(VLKit::wall(word)), wall);
}

// The two points lie 0.2 inside opposite corners, where even a small rounding would leave them
// out.
void TestKitMaths::radiusZeroIsSquare()
{
    const QRectF r(10, 20, 100, 50);
    const QPainterPath path = VLKit::continuousRect(r, 0);
    QCOMPARE(path.boundingRect(), r);
    QVERIFY(path.contains(QPointF(10.2, 20.2)));
    QVERIFY(path.contains(QPointF(109.8, 69.8)));
}

void TestKitMaths::continuousCornerStaysInsideTheCircularOne()
{
    const QRectF r(0, 0, 200, 100);
    const QPainterPath path = VLKit::continuousRect(r, 20);
    // Smoothing may cut the corners but not shrink the shape, so the box around the path is still
    // the full rectangle.
    QCOMPARE(path.boundingRect(), r);
    // The corner itself is cut; the middle of each edge is reached.
    QVERIFY(!path.contains(QPointF(1, 1)));
    QVERIFY(!path.contains(QPointF(199, 99)));
    QVERIFY(path.contains(QPointF(100, 0.5)));
    QVERIFY(path.contains(QPointF(0.5, 50)));
    // The corner eases in from 1.6 × the radius, so it cuts where a circular corner already runs
    // along the edge, and shares the circle's arc around the diagonal.
    QVERIFY(!path.contains(QPointF(20, 0.1)));
    // The curve begins at 1.6 × 20 = 32 along the edge. At x = 30 it has left the edge by a tiny
    // amount, so a point 0.0002 deep is outside; at x = 33 the edge is straight again.
    QVERIFY(!path.contains(QPointF(30, 0.0002)));
    QVERIFY(path.contains(QPointF(33, 0.02)));
    // About 5.86, the distance from both edges at which a circular corner of radius 20 crosses the
    // diagonal. The points 0.2 to either side of it pin the curve to that arc.
    const qreal circle = 20 - 20 / std::sqrt(2.0);
    QVERIFY(!path.contains(QPointF(circle - 0.2, circle - 0.2)));
    QVERIFY(path.contains(QPointF(circle + 0.2, circle + 0.2)));
    // With no smoothing it is the circular corner.
    const QPainterPath round = VLKit::continuousRect(r, 20, 0);
    QVERIFY(round.contains(QPointF(circle + 0.2, circle + 0.2)));
    QVERIFY(round.contains(QPointF(20, 0.1)));
}

// A grid of 20 by 20 points covers the first 30 units, more than the 1.6 × 16 = 25.6 over which
// the corner bends. Each point is compared with its mirror images in the other three corners, and
// swapping x and y checks that the corner is the same along both edges.
void TestKitMaths::continuousCornerIsSymmetric()
{
    const QRectF r(0, 0, 120, 80);
    const QPainterPath path = VLKit::continuousRect(r, 16);
    for (qreal x = 0.25; x < 30; x += 1.5) {
        for (qreal y = 0.25; y < 30; y += 1.5) {
            const bool in = path.contains(QPointF(x, y));
            QCOMPARE(path.contains(QPointF(120 - x, y)), in);
            QCOMPARE(path.contains(QPointF(x, 80 - y)), in);
            QCOMPARE(path.contains(QPointF(120 - x, 80 - y)), in);
            QCOMPARE(path.contains(QPointF(y, x)), in);
        }
    }
}

// With half the height, 10, as the radius, the point (1, 1) is about 12.7 from the centre of the
// round end and so outside, though the box around the path is still full size.
void TestKitMaths::hugeRadiusIsCapped()
{
    const QRectF r(0, 0, 60, 20);
    const QPainterPath path = VLKit::continuousRect(r, 500);
    QCOMPARE(path.boundingRect(), r);
    QVERIFY(path.contains(QPointF(30, 10)));
    QVERIFY(path.contains(QPointF(30, 0.5)));
    // Capped at half the height: the ends are round, as a capsule's.
    QVERIFY(!path.contains(QPointF(1, 1)));
    QVERIFY(path.contains(QPointF(0.5, 10)));
}

void TestKitMaths::tintedCapsuleScalesTheTintsOwnOpacity()
{
    QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        // A tint of its own half opacity: the fill gets 0.5 × 0.2, the outline 0.5 × 1.
        VLKit::paintTintedCapsule(p, QRectF(0.5, 0.5, 59, 19), QColor(0, 0, 255, 128), 0.2, 1);
    }
    const QColor inside = image.pixelColor(30, 10);
    QCOMPARE(inside.blue(), 255);
    // 128/255 × 0.2 × 255 is 25.6, so 26 give or take one. The image started out transparent, so
    // the opacity read is just what was painted.
    QVERIFY2(qAbs(inside.alpha() - 26) <= 1, qPrintable(QString::number(inside.alpha())));
    const QColor edge = image.pixelColor(30, 0);
    // Row 0 holds the outline, whose factor of 1 leaves the tint's own 128, give or take the
    // smoothing.
    QVERIFY2(edge.alpha() >= 120 && edge.alpha() <= 130, qPrintable(QString::number(edge.alpha())));
    // The round ends leave the corners empty.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

// The result is the part of the picture that is shown, centred, in the picture's own units. A
// picture of 400 by 100 in a square keeps 100 of its width from (400 - 100) / 2 = 150. A picture
// without size gives an empty part.
void TestKitMaths::aspectFill_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QRectF>("source");
    QTest::newRow("wide image") << QSizeF(400, 100) << QSizeF(100, 100) << QRectF(150, 0, 100, 100);
    QTest::newRow("tall image") << QSizeF(100, 400) << QSizeF(200, 100) << QRectF(0, 175, 100, 50);
    QTest::newRow("same shape") << QSizeF(50, 25) << QSizeF(200, 100) << QRectF(0, 0, 50, 25);
    QTest::newRow("empty") << QSizeF() << QSizeF(200, 100) << QRectF();
}

void TestKitMaths::aspectFill()
{
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, area);
    QFETCH(QRectF, source);
    QCOMPARE(VLKit::aspectFillSource(image, area), source);
}

// The whole picture must show: 200 by 100 shrinks by 0.42 to 84 by 42 and sits (84 - 42) / 2 = 21
// down. A smaller picture is enlarged to fill the area.
void TestKitMaths::aspectFitCentres()
{
    QCOMPARE(VLKit::aspectFit(QSizeF(200, 100), QRectF(0, 0, 84, 84)), QRectF(0, 21, 84, 42));
    QCOMPARE(VLKit::aspectFit(QSizeF(10, 10), QRectF(0, 0, 84, 84)), QRectF(0, 0, 84, 84));
}

// A blur of one flat opaque colour must give that colour back. If transparent pixels from beyond
// the border were mixed in, the corners would lose opacity; the radius of 20, half the height,
// makes that easy to see. Two steps per channel are allowed for rounding.
void TestKitMaths::blurKeepsOpaqueEdges()
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 40));
    for (qreal radius : { 3.0, 20.0 }) {
        const QImage out = VLKitImage::blurred(image, radius);
        QCOMPARE(out.size(), image.size());
        for (const QPoint p : { QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39), QPoint(30, 20) }) {
            const QColor c = out.pixelColor(p);
            QCOMPARE(c.alpha(), 255);
            QVERIFY(qAbs(c.red() - 200) <= 2);
            QVERIFY(qAbs(c.green() - 40) <= 2);
        }
    }
    QCOMPARE(VLKitImage::blurred(image, 0), image);
}

void TestKitMaths::blurSpreadsAnEdge()
{
    QImage image(80, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // The temporary painter ends with this statement, so the image is complete before it is
    // blurred. The edge lies between columns 39 and 40.
    QPainter(&image).fillRect(40, 0, 40, 10, Qt::white);
    const QImage out = VLKitImage::blurred(image, 4);
    // Symmetric ramp around the edge, untouched far away.
    QVERIFY(out.pixelColor(38, 5).red() > 40);
    QVERIFY(out.pixelColor(41, 5).red() < 215);
    // The two columns next to the edge mirror each other, so what one gains the other loses and
    // their sum stays near 255.
    QVERIFY(qAbs(out.pixelColor(39, 5).red() + out.pixelColor(40, 5).red() - 255) <= 4);
    QCOMPARE(out.pixelColor(2, 5).red(), 0);
    QCOMPARE(out.pixelColor(77, 5).red(), 255);
}

// The tint is scaled by each pixel's brightness, with red weighing 0.2126. White therefore gives
// the tint itself, and pure red gives 0.2126 × 100 = 21 in red and 0.2126 × 200 = 43 in green.
// Opacity is kept, so the transparent pixel stays empty.
void TestKitMaths::tonedIsOneColour()
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(255, 255, 255));
    image.setPixelColor(2, 0, QColor(0, 0, 255, 0));
    const QImage out = VLKitImage::toned(image, QColor(100, 200, 50));
    QCOMPARE(out.pixelColor(1, 0), QColor(100, 200, 50));
    const QColor red = out.pixelColor(0, 0);
    QCOMPARE(red.red(), int(std::lround(0.2126 * 255 * 100 / 255)));
    QCOMPARE(red.green(), int(std::lround(0.2126 * 255 * 200 / 255)));
    QCOMPARE(out.pixelColor(2, 0).alpha(), 0);
}

// Sizes are rounded to whole pixels, a half going up, and never fall below 1: 1 × 0.1 would
// otherwise round to 0.
void TestKitMaths::scaledFontPixels_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("pixels");
    QTest::newRow("plain") << 13.0 << 1.0 << 13;
    QTest::newRow("half up") << 11.0 << 1.5 << 17; // 16.5
    QTest::newRow("down") << 13.0 << 0.85 << 11; // 11.05
    QTest::newRow("up") << 20.0 << 1.4 << 28;
    QTest::newRow("never zero") << 1.0 << 0.1 << 1;
}

void TestKitMaths::scaledFontPixels()
{
    QFETCH(double, size);
    QFETCH(double, scale);
    QFETCH(int, pixels);
    QCOMPARE(VLKitFonts::scaledPixels(size, scale), pixels);
}

// Starts a core application without a GUI. Painting on a QImage works with that, but a test that
// creates a widget would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestKitMaths)
#include "tst_kitmaths.moc"
