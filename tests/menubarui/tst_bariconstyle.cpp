/*
 * Checks the size and the pixels of bar icons built from a glyph and an optional dot, and the
 * scaling of ready images to the height of the bar. The sizes are first compared as numbers; then
 * icons are drawn at a pixel ratio of 2 and probed at single points. The helpers and expectations
 * count in points, and the ratio comes in where pixels are created or read.
 */
#include "Velmora/menubar/BarIconStyle.h"

#include <QDir>
#include <QPainter>
#include <QTest>

namespace {

QImage glyph(QSize size, qreal ratio = 1)
{
    QImage out(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so that it draws in points and the half width below is right
    // at any ratio.
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Left half opaque, right half empty: tinting must keep the empty half empty.
    p.fillRect(QRectF(0, 0, size.width() / 2.0, size.height()), QColor(10, 200, 30));
    return out;
}

// The colour at a point given in points, top-left origin.
QColor at(const QImage &image, qreal x, qreal y)
{
    const qreal r = image.devicePixelRatio();
    // Points become pixels by the ratio, with the fraction cut off: x 17.75 at ratio 2 is 35.5 and
    // reads column 35.
    return image.pixelColor(int(x * r), int(y * r));
}

} // namespace

class TestBarIconStyle : public QObject
{
    Q_OBJECT
private slots:
    void sizes_data();
    void sizes();
    void dotSitsLowOnTheRight();
    void noDotLeavesTheCornerEmpty();
    void glyphTakesTheLabelColourOnlyWhereItIsDrawn();
    void fit_data();
    void fit();
    void fitLeavesAnAbsentImage();
};

void TestBarIconStyle::sizes_data()
{
    QTest::addColumn<QSizeF>("glyph");
    QTest::addColumn<bool>("dot");
    QTest::addColumn<QSizeF>("image");
    // The glyph is scaled by the smallest of 14 / height, 16 / width and 1.6, here 0.7. The width
    // is the scaled glyph plus 6.5 with a dot or 2 without, rounded up: 14 + 6.5 = 20.5 gives 21.
    QTest::newRow("20×20 with a dot: scale 0.7, 20.5 up to 21") << QSizeF(20, 20) << true << QSizeF(21, 16);
    QTest::newRow("20×20 without a dot") << QSizeF(20, 20) << false << QSizeF(16, 16);
    // 14 / 5 would be 2.8, so the cap of 1.6 applies: 8 + 2 = 10.
    QTest::newRow("small glyph: at most 1.6 times") << QSizeF(5, 5) << false << QSizeF(10, 16);
    // 16 / 32 is the smallest factor: the glyph becomes 16 wide, and 16 + 6.5 = 22.5 gives 23.
    QTest::newRow("wide glyph limited by 16") << QSizeF(32, 8) << true << QSizeF(23, 16);
    // Nothing is divided by the zero size; the dot's 6.5 remains and gives 7.
    QTest::newRow("empty glyph") << QSizeF(0, 0) << true << QSizeF(7, 16);
}

void TestBarIconStyle::sizes()
{
    QFETCH(QSizeF, glyph);
    QFETCH(bool, dot);
    QFETCH(QSizeF, image);
    QCOMPARE(VLBarIconStyle::imageSize(glyph, dot), image);
}

void TestBarIconStyle::dotSitsLowOnTheRight()
{
    const QImage image = VLBarIconStyle::image(glyph({ 20, 20 }), QColor(Qt::red), Qt::black, 2);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(21, 16));
    // The picture is for looking at, and no check depends on it. Saving does not create folders,
    // so this has to come first.
    QDir().mkpath(qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots"));
    image.save(qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots/bar-icon-style.png"));
    // The dot rectangle is 5.5 wide, 0.5 from the right edge and 1 above the bottom edge: in
    // top-left coordinates x 15…20.5, y 9.5…15.
    QCOMPARE(at(image, 17.75, 12.25), QColor(Qt::red));
    // Nothing where a copy that forgot the bottom-up measure would put it.
    QCOMPARE(at(image, 17.75, 3.75).alpha(), 0);
    // The shadow ring, 0.8 wider, is black at a quarter.
    const QColor ring = at(image, 17.75, 9.1);
    // The dot starts at y 9.5 and the ring at 8.7, so 9.1 lies in the middle of the ring. A
    // quarter of 255 is about 64, and the bounds leave room for smooth edges.
    QVERIFY2(ring.alpha() > 20 && ring.alpha() < 90, qPrintable(ring.name(QColor::HexArgb)));
    QCOMPARE(ring.red(), 0);
}

void TestBarIconStyle::noDotLeavesTheCornerEmpty()
{
    const QImage image = VLBarIconStyle::image(glyph({ 20, 20 }), std::nullopt, Qt::black, 2);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(16, 16));
    // At ratio 2 this is pixel 31, 31, the last one of the 32 × 32 image.
    QCOMPARE(at(image, 15.5, 15.5).alpha(), 0);
}

void TestBarIconStyle::glyphTakesTheLabelColourOnlyWhereItIsDrawn()
{
    const QColor label(40, 50, 60);
    const QImage image = VLBarIconStyle::image(glyph({ 20, 20 }), QColor(Qt::green), label, 2);
    // Drawn at x 1, 14 × 14, centred: y 1…15. The glyph's left half is opaque.
    QCOMPARE(at(image, 4, 8), label);
    // The glyph spans x 1 to 15 and its opaque half ends at 8. So 4 is inside it, 12 is in the
    // empty half, and y 0.25 below is above the glyph.
    QCOMPARE(at(image, 12, 8).alpha(), 0);
    QCOMPARE(at(image, 4, 0.25).alpha(), 0);
}

// An image more than half a point over 16 high is scaled to 16 and its width follows, unless it is
// wider than 2.5 times its height.
void TestBarIconStyle::fit_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSizeF>("fitted");
    QTest::newRow("18×18 to 16×16") << QSizeF(18, 18) << 1.0 << QSizeF(16, 16);
    QTest::newRow("16 high stays") << QSizeF(30, 16) << 1.0 << QSizeF(30, 16);
    QTest::newRow("within half a point stays") << QSizeF(20, 16.5) << 2.0 << QSizeF(20, 16.5);
    // 60 / 18 is about 3.3, over the limit of 2.5, so the height of 18 is kept.
    QTest::newRow("60×18 is a banner and stays") << QSizeF(60, 18) << 1.0 << QSizeF(60, 18);
    // The limit itself still counts as an icon: 45 × 16 / 18 = 40.
    QTest::newRow("45×18 exactly 2.5 times is fitted") << QSizeF(45, 18) << 1.0 << QSizeF(40, 16);
    QTest::newRow("width rounded: 33×24 to 22×16") << QSizeF(33, 24) << 1.0 << QSizeF(22, 16);
    QTest::newRow("half rounds away from zero: 27×24 to 18×16") << QSizeF(27, 24) << 1.0 << QSizeF(18, 16);
    QTest::newRow("points, not pixels: 32×32 at 2 stays") << QSizeF(16, 16) << 2.0 << QSizeF(16, 16);
    QTest::newRow("points at 2: 20×20 to 16×16") << QSizeF(20, 20) << 2.0 << QSizeF(16, 16);
}

void TestBarIconStyle::fit()
{
    QFETCH(QSizeF, size);
    QFETCH(qreal, ratio);
    QFETCH(QSizeF, fitted);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    std::optional<QImage> maybe = image;
    // Works in place on the optional, so the result is read from the same variable.
    VLBarIconStyle::fit(maybe);
    QVERIFY(maybe);
    QCOMPARE(maybe->deviceIndependentSize(), fitted);
    // The ratio has to survive: at 2, an image of 16 points keeps 32 rows of pixels and stays
    // sharp.
    QCOMPARE(maybe->devicePixelRatio(), ratio);
}

void TestBarIconStyle::fitLeavesAnAbsentImage()
{
    std::optional<QImage> none;
    VLBarIconStyle::fit(none);
    QVERIFY(!none);
    // An optional that holds a null image is not the same as an empty one. It must stay present
    // and null, though it has no height to scale by.
    std::optional<QImage> null = QImage();
    VLBarIconStyle::fit(null);
    QVERIFY(null && null->isNull());
}

QTEST_MAIN(TestBarIconStyle)
#include "tst_bariconstyle.moc"
