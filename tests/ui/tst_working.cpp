#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/LookGear.h"
#include "support/FakeSystemLook.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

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
    QCOMPARE(follower.size(), QSize(40, 40));
    QCOMPARE(follower.style(), QStringLiteral("dots"));
    Look::shared().setWorking(QStringLiteral("wave"));
    QCOMPARE(follower.style(), QStringLiteral("wave"));
    QCOMPARE(named.style(), QStringLiteral("arc"));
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
