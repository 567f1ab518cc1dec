#include "Velmora/operations/views/StatCard.h"

#include "Velmora/operations/StatItem.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// How much of the image is drawn: the sum of its alpha.
qint64 ink(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixelColor(x, y).alpha();
    }
    return sum;
}

} // namespace

class TestStatCard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyFiguresSymbolIsDrawn_data();
    void everyFiguresSymbolIsDrawn();
    void contentIsInsetAndTakesTheFullWidth_data();
    void contentIsInsetAndTakesTheFullWidth();
    void roundedMaterialWithAFaintBorder_data();
    void roundedMaterialWithAFaintBorder();
};

void TestStatCard::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestStatCard::everyFiguresSymbolIsDrawn_data()
{
    QTest::addColumn<QString>("symbol");
    for (VLStatItem item : VLStatItems::allCases())
        QTest::newRow(qPrintable(VLStatItems::rawValue(item))) << VLStatItems::symbol(item);
    QTest::newRow("menu check mark") << QStringLiteral("checkmark");
}

// The compact view and the cards draw each figure's symbol from the table: none may be blank.
void TestStatCard::everyFiguresSymbolIsDrawn()
{
    QFETCH(QString, symbol);
    QVERIFY(VLSymbolIcons::known(symbol));
    const QImage image = VLSymbolIcons::image(symbol, 10, QColor(200, 0, 0), std::nullopt, 2);
    QCOMPARE(image.height(), 20);
    const qint64 drawn = ink(image);
    QVERIFY2(drawn > 255 * 20, qPrintable(QString::number(drawn)));
    // Not a filled box either.
    QVERIFY(drawn < 255LL * image.width() * image.height() * 7 / 10);
}

void TestStatCard::contentIsInsetAndTakesTheFullWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("short text, wide card") << 320 << QStringLiteral("7%");
    QTest::newRow("narrow card") << 120 << QStringLiteral("CPU");
}

void TestStatCard::contentIsInsetAndTakesTheFullWidth()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *content = new QLabel(text);
    auto *card = new VLStatCard(content);
    column->addWidget(card);
    column->addStretch(1);
    host.resize(width, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(card->width(), width);
    QCOMPARE(content->geometry(), card->rect().adjusted(9, 9, -9, -9));
}

void TestStatCard::roundedMaterialWithAFaintBorder_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The corners are round at radius 12 whatever the look; the border lies inside the edge and
// shows the primary colour faintly over the material.
void TestStatCard::roundedMaterialWithAFaintBorder()
{
    QFETCH(bool, dark);
    VLStatCard card(new QWidget);
    VLEnvironment::setColorScheme(&card, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    card.setAttribute(Qt::WA_TranslucentBackground);
    card.resize(200, 80);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0); // outside the round corner
    QVERIFY(image.pixelColor(6, 6).alpha() > 0); // inside it
    const QColor edge = image.pixelColor(100, 0);
    const QColor inside = image.pixelColor(100, 40);
    QVERIFY(edge.alpha() > inside.alpha());
    // The border leans to the scheme's primary colour: darker in light, lighter in dark.
    const int towards = VLSystemColor::primary(dark).lightness();
    QVERIFY(qAbs(edge.toRgb().lightness() - towards) <= qAbs(inside.toRgb().lightness() - towards));
}

QTEST_MAIN(TestStatCard)
#include "tst_statcard.moc"
