/*
 * Checks the drawn symbol glyphs: which names are known, their size and colour, and how a level
 * lights part of one. Pixels are judged by two helpers, one summing alpha to show that something
 * is drawn, the other comparing the colour of opaque pixels. Theme icons are turned off before the
 * first test, so the results do not hang on the desktop's icon theme. The last test puts the
 * glyphs on one sheet to be looked at.
 */
#include "Velmora/ui/SymbolIcons.h"

#include "Velmora/menubar/MenuEntryViews.h"
#include "Velmora/menubar/MenuModel.h"

#include <QDir>
#include <QPainter>
#include <QSet>
#include <QTest>

namespace {

// Sum of alpha over the image: how much of it is drawn.
qint64 ink(const QImage &image)
{
    // A null image has no rows and gives 0, so a check for ink above 0 also catches an image that
    // was never made.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixelColor(x, y).alpha();
    }
    return sum;
}

// Whether every fully opaque pixel of the image has the colour: a glyph drawn in one colour.
bool opaqueOnlyIn(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Half-transparent edge pixels are skipped, as their colour can shift in rounding. An
            // image without opaque pixels passes, so callers check ink() too.
            if (c.alpha() == 255 && c != color)
                return false;
        }
    }
    return true;
}

} // namespace

class TestSymbolIcons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void theAppsSymbolsAreDrawn_data();
    void theAppsSymbolsAreDrawn();
    void everySuiteAppsSymbolIsDrawn_data();
    void everySuiteAppsSymbolIsDrawn();
    void unknownNameDrawsNothing();
    void iconDrawsTheGlyphWhenAskedAndCopiesKeepIt();
    void everyNameIsDrawnOnce();
    void variableLightsTheWavesUpToItsLevel();
    void sheetOfEveryGlyph();
};

void TestSymbolIcons::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestSymbolIcons::theAppsSymbolsAreDrawn_data()
{
    QTest::addColumn<QString>("symbol");
    for (const char *name : { "dot.radiowaves.left.and.right", "checkmark", "paperplane", "arrow.clockwise",
             "macwindow", "stethoscope", "arrow.down.circle", "wave.3.right", "arrow.down.doc", "checkmark.circle.fill",
             "clock", "chevron.down", "chevron.up", "magnifyingglass", "xmark.circle.fill", "paintpalette" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSymbolIcons::theAppsSymbolsAreDrawn()
{
    QFETCH(QString, symbol);
    QVERIFY(VLSymbolIcons::known(symbol));
    const QSizeF size = VLSymbolIcons::size(symbol, 13);
    QCOMPARE(size.height(), 13.0);
    const QImage image = VLSymbolIcons::image(symbol, 13, QColor(200, 0, 0), std::nullopt, 2);
    QCOMPARE(image.devicePixelRatio(), 2.0);
    // The size is in points and the image in pixels: 13 * 2 = 26 high. The width rounds up so that
    // a fraction is not cut off; 15.3 points would need 31 pixels.
    QCOMPARE(image.size(), QSize(qCeil(size.width() * 2), 26));
    QVERIFY(ink(image) > 0);
    // Drawn in the asked colour only.
    QVERIFY(opaqueOnlyIn(image, QColor(200, 0, 0)));
    QVERIFY(!VLSymbolIcons::icon(symbol).isNull());
}

void TestSymbolIcons::everySuiteAppsSymbolIsDrawn_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("symbol");
    const QHash<QString, QString> &known = VLAppSymbols::known();
    // The count has to be changed together with the list of apps.
    QCOMPARE(known.size(), 25);
    // QHash has no fixed order, so the rows may run in a different order each time.
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

// A menu row naming a suite app shows that app's own symbol, never the generic window.
void TestSymbolIcons::everySuiteAppsSymbolIsDrawn()
{
    QFETCH(QString, bundle);
    QFETCH(QString, symbol);
    QVERIFY2(VLSymbolIcons::known(symbol), qPrintable(symbol));
    QVERIFY(ink(VLSymbolIcons::image(symbol, 13, Qt::black)) > 0);
    // No symbol is given, so the bundle has to supply it.
    QCOMPARE(vlMenuSymbol(std::nullopt, bundle), symbol);
}

void TestSymbolIcons::iconDrawsTheGlyphWhenAskedAndCopiesKeepIt()
{
    // An icon is drawn only when asked for its picture; it is then the glyph in the given colour,
    // at the two sizes menus use, and so is every copy of it.
    const QIcon icon = VLSymbolIcons::icon(QStringLiteral("paperplane"), QColor(0, 0, 200));
    QVERIFY(!icon.isNull());
    const QIcon copy = icon;
    for (const QIcon &one : { icon, copy }) {
        QCOMPARE(one.availableSizes(), (QList<QSize> { QSize(32, 32), QSize(64, 64) }));
        // 16 points at ratio 2 make 32 pixels, the smaller of the available sizes.
        const QImage picture = one.pixmap(QSize(16, 16), 2).toImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        QVERIFY(ink(picture) > 0);
        QVERIFY(opaqueOnlyIn(picture, QColor(0, 0, 200)));
    }
}

void TestSymbolIcons::everyNameIsDrawnOnce()
{
    // Two rows of one name: only the first would ever be drawn.
    const QStringList names = VLSymbolIcons::names();
    // A set drops repeats, so equal sizes mean that no name occurs twice.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
}

void TestSymbolIcons::unknownNameDrawsNothing()
{
    QVERIFY(!VLSymbolIcons::known(QStringLiteral("no.such.symbol")));
    QVERIFY(VLSymbolIcons::image(QStringLiteral("no.such.symbol"), 13, Qt::black).isNull());
    QVERIFY(VLSymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());
    // An unknown name gives an empty size as well, so layout reserves no room for it.
    QVERIFY(VLSymbolIcons::size(QStringLiteral("no.such.symbol"), 13).isEmpty());
}

void TestSymbolIcons::variableLightsTheWavesUpToItsLevel()
{
    const QString waves = QStringLiteral("dot.radiowaves.left.and.right");
    const qint64 full = ink(VLSymbolIcons::image(waves, 13, Qt::black, std::nullopt));
    const qint64 one = ink(VLSymbolIcons::image(waves, 13, Qt::black, 1.0));
    const qint64 half = ink(VLSymbolIcons::image(waves, 13, Qt::black, 0.5));
    const qint64 none = ink(VLSymbolIcons::image(waves, 13, Qt::black, 0.0));
    // No level at all is the same as level 1: fully lit.
    QCOMPARE(one, full);
    // Only the order is checked, not that level 0 leaves no ink, since the glyph may still draw
    // its unlit parts.
    QVERIFY(half < one);
    QVERIFY(none < half);
}

void TestSymbolIcons::sheetOfEveryGlyph()
{
    const QStringList names = VLSymbolIcons::names();
    // Each glyph gets a cell of 40 by 40 points, doubled to pixels: ten names would make 800 by
    // 80. With the ratio set before painting, the drawing below counts in points.
    QImage sheet(QSize(40 * int(names.size()), 40) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < names.size(); ++i)
        p.drawImage(QPointF(40 * i + 6, 8), VLSymbolIcons::image(names[i], 24, Qt::black));
    // Painting must be finished before the image is saved.
    p.end();
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QDir().mkpath(dir);
    QVERIFY(sheet.save(dir + QStringLiteral("/symbol-icons.png")));
}

// Icons and pixmaps need a GUI application, so the guiless main would not do.
QTEST_MAIN(TestSymbolIcons)
#include "tst_symbolicons.moc"
