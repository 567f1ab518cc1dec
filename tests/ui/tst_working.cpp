#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/LookGear.h"
#include "support/FakeSystemLook.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <cmath>
#include <memory>

// A point of the square, in shares of its side from its top left, and the opacity the picture has
// there (the accent colour is opaque, so the alpha of the view's picture is the drawn opacity).
// A probe on a thin line adds up the opacity across it instead.
struct Probe {
    double x;
    double y;
    double opacity;
    bool line = false;
};
Q_DECLARE_METATYPE(QList<Probe>)

// The working indicator: its pictures depend on style, time and size alone, unknown words draw
// dots, the look's style is followed, and reduce motion holds one still frame.
class TestWorking : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void samePoseForSameTimeAndSize_data();
    void samePoseForSameTimeAndSize();
    void otherWordsDrawDots_data();
    void otherWordsDrawDots();
    void stylesDiffer();
    void waveIsNotClipped();
    void orbitRingKeepsOnePointLine();
    void followsTheLook();
    void viewDrawsEachStyle_data();
    void viewDrawsEachStyle();
    void reduceMotionHoldsOneFrame();
    void moves();
    void shots();

private:
    FakeSystemLook m_system;
};

namespace {

const QColor ink(40, 90, 200);

QImage pose(const QString &kind, double t, qreal side, const QSize &canvas = {}, const QPointF &at = {})
{
    const QSize size = canvas.isValid() ? canvas : QSize(int(side), int(side));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(at);
    VLWorking::draw(kind, t, p, QSizeF(side, side), ink);
    return image;
}

QImage grab(QWidget &w)
{
    return w.grab().toImage();
}

} // namespace

void TestWorking::initTestCase()
{
    SystemLookSource::setForTesting(&m_system);
}

void TestWorking::init()
{
    m_system.setReduceMotion(false);
    Look::shared().setWorking(QStringLiteral("dots"));
}

void TestWorking::cleanup()
{
    Look::shared().setWorking(QStringLiteral("dots"));
}

void TestWorking::samePoseForSameTimeAndSize_data()
{
    QTest::addColumn<QString>("kind");
    for (const VLTokens::Named &row : VLTokens::working())
        QTest::newRow(qPrintable(row.id)) << row.id;
}

void TestWorking::samePoseForSameTimeAndSize()
{
    QFETCH(QString, kind);
    const double t = 812345678.123;
    const QImage first = pose(kind, t, 22);
    QVERIFY(first != QImage(first.size(), first.format()));
    QCOMPARE(pose(kind, t, 22), first);
    QCOMPARE(pose(kind, t, 44), pose(kind, t, 44));
    QVERIFY(pose(kind, t + 0.3, 22) != first);
}

void TestWorking::otherWordsDrawDots_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << QString();
    QTest::newRow("capital") << QStringLiteral("Dots");
    QTest::newRow("unknown") << QStringLiteral("spinner");
    QTest::newRow("capital arc") << QStringLiteral("Arc");
}

void TestWorking::otherWordsDrawDots()
{
    QFETCH(QString, kind);
    for (const double t : { 0.0, 1.7, 812345678.5 })
        QCOMPARE(pose(kind, t, 30), pose(QStringLiteral("dots"), t, 30));
}

void TestWorking::stylesDiffer()
{
    QList<QImage> seen;
    for (const VLTokens::Named &row : VLTokens::working()) {
        const QImage image = pose(row.id, 5.5, 40);
        QVERIFY2(!seen.contains(image), qPrintable(row.id));
        seen << image;
    }
}

void TestWorking::waveIsNotClipped()
{
    // The first bar stands tallest when sin(6t) is 1: it reaches 0.62 of the side above the middle,
    // 0.12 of the side above the canvas. Drawn lower in a taller picture, that part shows.
    const double side = 50;
    const double t = M_PI / 12;
    const QImage image = pose(QStringLiteral("wave"), t, side, QSize(50, 80), QPointF(0, 15));
    const int x = int(0.16 * side);
    QVERIFY(qAlpha(image.pixel(x, 15 - 4)) > 200);
    QCOMPARE(qAlpha(image.pixel(x, 15 - 8)), 0);
}

void TestWorking::orbitRingKeepsOnePointLine()
{
    // Where the ring crosses the horizontal middle on the left, far from the discs at t = 0
    // (the circling disc sits on the right), the ring is as thin at 18 as at 90.
    for (const int side : { 18, 90 }) {
        const QImage image = pose(QStringLiteral("orbit"), 0, side);
        const int y = side / 2;
        int lit = 0;
        for (int x = 0; x < int(0.3 * side); ++x)
            lit += qAlpha(image.pixel(x, y)) > 10 ? 1 : 0;
        QVERIFY2(lit >= 1 && lit <= 3, qPrintable(QStringLiteral("%1: %2 pixels").arg(side).arg(lit)));
    }
}

void TestWorking::followsTheLook()
{
    VLWorking follower(std::nullopt, 40);
    VLWorking named(QStringLiteral("arc"), 40);
    QCOMPARE(follower.accessibleName(), VL::t(QStringLiteral("look.working")));
    QCOMPARE(follower.width(), 40);
    QCOMPARE(follower.side(), 40.0);
    QCOMPARE(follower.style(), QStringLiteral("dots"));
    Look::shared().setWorking(QStringLiteral("wave"));
    QCOMPARE(follower.style(), QStringLiteral("wave"));
    QCOMPARE(named.style(), QStringLiteral("arc"));
}

void TestWorking::viewDrawsEachStyle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("t");
    QTest::addColumn<QList<Probe>>("probes");
    const auto at = [](double angle, double radius) {
        return std::pair { 0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle) };
    };
    // The arc at t = 0 runs from angle 0 over 4.4 radians at radius 0.38; the rest of the turn is open.
    const auto [a0x, a0y] = at(0, 0.38);
    const auto [a1x, a1y] = at(2.2, 0.38);
    const auto [a2x, a2y] = at(4.2, 0.38);
    const auto [gx, gy] = at(5.35, 0.38);
    QTest::newRow("arc") << QStringLiteral("arc") << 0.0
                         << QList<Probe> { { a0x, a0y, 1 }, { a1x, a1y, 1 }, { a2x, a2y, 1 }, { gx, gy, 0 },
                                { 0.5, 0.5, 0 } };
    // The orbit at t = 0: the centre disc (0.13), the circling disc on the ring's right (0.09 at
    // 0.38), the faint ring (0.25) on its left, nothing between.
    QTest::newRow("orbit") << QStringLiteral("orbit") << 0.0
                           << QList<Probe> { { 0.5, 0.5, 1 }, { 0.6, 0.5, 1 }, { 0.88, 0.5, 1 },
                                  { 0.12, 0.5, 0.25, true }, { 0.5, 0.72, 0 } };
    // The pulse halfway through its 1.6 s: the growing disc at radius 0.31 and opacity 0.225, the
    // core at 0.167 over it.
    QTest::newRow("pulse") << QStringLiteral("pulse") << 0.8
                           << QList<Probe> { { 0.5, 0.5, 1 }, { 0.74, 0.5, 0.225 }, { 0.5, 0.24, 0.225 },
                                  { 0.86, 0.5, 0 } };
    // The wave when the first bar stands tallest: it reaches 0.12 of the side above the square and
    // half its height below the middle; the last bar is near its lowest.
    QTest::newRow("wave") << QStringLiteral("wave") << M_PI / 12
                          << QList<Probe> { { 0.16, -0.08, 1 }, { 0.16, 0.78, 1 }, { 0.16, -0.17, 0 },
                                 { 0.16, 0.86, 0 }, { 0.838, 0.22, 1 }, { 0.838, 0.14, 0 } };
    // The bounce at t = 0: the discs of radius 0.11 at heights 0.64, 0.4725 and 0.384.
    QTest::newRow("bounce") << QStringLiteral("bounce") << 0.0
                            << QList<Probe> { { 0.2, 0.64, 1 }, { 0.5, 0.4725, 1 }, { 0.8, 0.384, 1 }, { 0.2, 0.4, 0 },
                                   { 0.5, 0.7, 0 } };
    // The dots at t = 0: a quarter turn apart, fading 1, 0.78, 0.56, 0.34.
    QTest::newRow("dots") << QStringLiteral("dots") << 0.0
                          << QList<Probe> { { 0.82, 0.5, 1 }, { 0.5, 0.82, 0.78 }, { 0.18, 0.5, 0.56 },
                                 { 0.5, 0.18, 0.34 }, { 0.5, 0.5, 0 } };
}

void TestWorking::viewDrawsEachStyle()
{
    QFETCH(QString, kind);
    QFETCH(double, t);
    QFETCH(QList<Probe>, probes);
    VLWorking::setClockForTesting(t);
    const auto unfix = qScopeGuard([] { VLWorking::setClockForTesting(std::nullopt); });
    const int side = 60;
    VLWorking view(kind, side);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = grab(view);
    // The square is centred in the view.
    const QPointF origin((image.width() - side) / 2.0, (image.height() - side) / 2.0);
    for (const Probe &probe : probes) {
        const QPoint p = (origin + QPointF(probe.x * side, probe.y * side)).toPoint();
        int alpha = 0;
        if (probe.line) {
            for (int dx = -3; dx <= 3; ++dx)
                alpha += qAlpha(image.pixel(p + QPoint(dx, 0)));
        }
        // Else the strongest opacity around the point, which antialiasing leaves whole.
        for (int dy = -1; dy <= 1 && !probe.line; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (image.rect().contains(q))
                    alpha = std::max(alpha, qAlpha(image.pixel(q)));
            }
        }
        QVERIFY2(std::abs(alpha / 255.0 - probe.opacity) < 0.07,
            qPrintable(QStringLiteral("%1 at (%2, %3): %4, not %5")
                           .arg(kind)
                           .arg(probe.x)
                           .arg(probe.y)
                           .arg(alpha / 255.0)
                           .arg(probe.opacity)));
    }
}

void TestWorking::reduceMotionHoldsOneFrame()
{
    m_system.setReduceMotion(true);
    VLWorking still(QStringLiteral("arc"), 40);
    still.show();
    QVERIFY(QTest::qWaitForWindowExposed(&still));
    QVERIFY(!still.isAnimating());
    const QImage first = grab(still);
    QTest::qWait(250);
    QCOMPARE(grab(still), first);

    // Turned off, it moves again; turned on, it stands still at once.
    m_system.setReduceMotion(false);
    QVERIFY(still.isAnimating());
    m_system.setReduceMotion(true);
    QVERIFY(!still.isAnimating());
    const QImage again = grab(still);
    QTest::qWait(250);
    QCOMPARE(grab(still), again);
}

void TestWorking::moves()
{
    VLWorking moving(QStringLiteral("arc"), 40);
    QVERIFY(!moving.isAnimating());
    moving.show();
    QVERIFY(QTest::qWaitForWindowExposed(&moving));
    QVERIFY(moving.isAnimating());
    const QImage first = grab(moving);
    QTest::qWait(250);
    QVERIFY(grab(moving) != first);
    moving.hide();
    QVERIFY(!moving.isAnimating());
}

void TestWorking::shots()
{
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QVERIFY(QDir().mkpath(folder));
    m_system.setReduceMotion(true);
    for (const bool dark : { false, true }) {
        QWidget strip;
        VLEnvironment::setColorScheme(&strip, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        strip.setAutoFillBackground(true);
        QPalette palette = strip.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 34) : QColor(246, 246, 248));
        strip.setPalette(palette);
        auto *row = new QHBoxLayout(&strip);
        for (const VLTokens::Named &style : VLTokens::working())
            row->addWidget(new VLWorking(style.id, 44));
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QVERIFY(strip.grab().save(folder + (dark ? u"/working-dark.png" : u"/working-light.png")));
    }
}

QTEST_MAIN(TestWorking)
#include "tst_working.moc"
