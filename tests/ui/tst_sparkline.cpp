#include "Velmora/ui/Sparkline.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <limits>

// The sparkline's scale and points for series that hold numbers no chart should meet: gaps that
// are not a number, infinities and values at the edge of the double range.
class TestSparkline : public QObject
{
    Q_OBJECT
private slots:
    void scale_data();
    void scale();
    void pointsOverTheFiniteScale_data();
    void pointsOverTheFiniteScale();
    void drawnLineLeavesTheTopEdge();
};

namespace {

constexpr double gap = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();

} // namespace

void TestSparkline::scale_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("scale");
    QTest::newRow("plain") << QList<double> { 2, 4 } << 4.6;
    QTest::newRow("leading NaN") << QList<double> { gap, 5, 10 } << 11.5;
    QTest::newRow("NaN between") << QList<double> { 5, gap, 10 } << 11.5;
    QTest::newRow("infinity") << QList<double> { infinity, 4 } << 4.6;
    QTest::newRow("only gaps") << QList<double> { gap, gap } << 1.15;
    QTest::newRow("only infinities") << QList<double> { infinity, -infinity } << 1.15;
    QTest::newRow("at the edge of the range") << QList<double> { 1.7e308, 1 } << largest;
    QTest::newRow("the largest double") << QList<double> { largest } << largest;
    QTest::newRow("all zero") << QList<double> { 0, 0 } << 0.001;
}

void TestSparkline::scale()
{
    QFETCH(QList<double>, values);
    QFETCH(double, scale);
    const double s = VLSparkline::scale(values, std::nullopt);
    QVERIFY(std::isfinite(s));
    QCOMPARE(s, scale);
}

void TestSparkline::pointsOverTheFiniteScale_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("heights"); // of each point above the bottom edge, in shares of h
    QTest::newRow("leading NaN") << QList<double> { gap, 5, 10 } << QList<double> { 0, 5 / 11.5, 10 / 11.5 };
    QTest::newRow("infinity on the top edge")
        << QList<double> { infinity, 4, 2 } << QList<double> { 1, 4 / 4.6, 2 / 4.6 };
    QTest::newRow("near the largest double")
        << QList<double> { 1.7e308, 0.85e308, 0 } << QList<double> { 1.7e308 / largest, 0.85e308 / largest, 0 };
}

void TestSparkline::pointsOverTheFiniteScale()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, heights);
    const QSizeF size(90, 30);
    const QList<QPointF> points = VLSparkline::points(values, std::nullopt, size);
    QCOMPARE(points.size(), heights.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        QCOMPARE(points[i].x(), size.width() * double(i) / double(points.size() - 1));
        const double above = size.height() - points[i].y();
        QVERIFY2(std::abs(above - size.height() * heights[i]) < 1e-9,
            qPrintable(QStringLiteral("point %1 at %2 above the bottom").arg(i).arg(above)));
    }
}

// Drawn: with a leading gap, the line runs well below the top edge (5 and 10 of 11.5).
void TestSparkline::drawnLineLeavesTheTopEdge()
{
    VLSparkline chart({ gap, 5, 10 }, std::nullopt, Qt::red);
    chart.resize(100, 46);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    chart.render(&image);
    // The line's last point lies at 46 − 46 × 10 / 11.5 = 6; nothing red reaches the top rows.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY2(c.red() - c.green() < 40, qPrintable(QStringLiteral("red at %1,%2").arg(x).arg(y)));
        }
    }
    // …and the line is drawn where the points say.
    const QColor atEnd = image.pixelColor(98, 6);
    QVERIFY2(atEnd.red() - atEnd.green() > 100, qPrintable(atEnd.name()));
}

QTEST_MAIN(TestSparkline)
#include "tst_sparkline.moc"
