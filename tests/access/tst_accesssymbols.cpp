/*
 * Collects the symbol names of all access kinds together with a fixed list used for states and the
 * summary, then renders each one and counts its painted pixels. The images also go side by side
 * onto one sheet, which is saved as a PNG.
 */
#include "Velmora/access/AccessKind.h"
#include "Velmora/ui/SymbolIcons.h"

#include <QDir>
#include <QPainter>
#include <QTest>

// Every kind's symbol, and every symbol of the permissions panel's states and summary, is drawn by
// the suite's icon table; a sheet of them is saved to look at.
class TestAccessSymbols : public QObject
{
    Q_OBJECT
private slots:
    void everyKindHasItsGlyph();
};

void TestAccessSymbols::everyKindHasItsGlyph()
{
    // With theme icons on, the desktop's own icon could stand in for a glyph missing from the
    // table.
    VLSymbolIcons::setThemeIconsEnabled(false);
    QStringList symbols;
    for (VLAccessKind kind : VLAccess::allKinds())
        symbols << VLAccess::symbol(kind);
    symbols << QStringLiteral("checkmark.circle.fill") << QStringLiteral("xmark.circle.fill")
            << QStringLiteral("xmark.circle") << QStringLiteral("questionmark.circle") << QStringLiteral("hourglass")
            << QStringLiteral("exclamationmark.circle.fill") << QStringLiteral("checkmark.seal.fill");
    QImage sheet(QSize(int(symbols.size()) * 48, 48), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (const QString &symbol : symbols) {
        QVERIFY2(VLSymbolIcons::known(symbol), qPrintable(symbol));
        const QImage image = VLSymbolIcons::image(symbol, 16, Qt::black, std::nullopt, 2);
        // Counts pixels with any opacity, soft edges included. An image of 32 by 32, for example,
        // would need more than 102 and fewer than 1024.
        int drawn = 0;
        for (int py = 0; py < image.height(); ++py) {
            for (int px = 0; px < image.width(); ++px)
                drawn += image.pixelColor(px, py).alpha() > 0;
        }
        // Visible, yet not a solid block.
        QVERIFY2(drawn > image.width() * image.height() / 10, qPrintable(symbol));
        QVERIFY2(drawn < image.width() * image.height(), qPrintable(symbol));
        painter.drawImage(QPointF(x + 4, 8), image);
        x += 48;
    }
    // Painting has to end before the sheet is saved.
    painter.end();
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QDir().mkpath(dir);
    sheet.save(dir + QStringLiteral("/access-symbols.png"));
}

// Drawing needs a GUI application object, unlike the other access tests.
QTEST_MAIN(TestAccessSymbols)
#include "tst_accesssymbols.moc"
