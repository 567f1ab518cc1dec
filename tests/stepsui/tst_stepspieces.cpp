/*
 * Checks three small widgets through the state they report and, for one, through the pixels it
 * paints. Data-driven cases pin how a status string picks a drawing and how a percent becomes a
 * fill width. The animation cases flip one process-wide active flag, show the widgets and read
 * whether they move, so that flag has to be put back before each case. The last case renders an
 * unshown icon at eight times its size and measures its dashes.
 */
#include "Velmora/steps/views/AppActive.h"
#include "Velmora/steps/views/PulseDot.h"
#include "Velmora/steps/views/StepIcon.h"
#include "Velmora/steps/views/StepsBar.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// The step icon, the pulse dot and the bar: what they draw and that their endless animations
// follow the application's active flag.
class TestStepsPieces : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. stillWhileInactive ends with
    // the shared flag off, which would otherwise freeze the widgets of the next case.
    void init() { VLAppActive::shared().setActiveForTesting(true); }
    void cleanupTestCase() { VLAppActive::shared().setActiveForTesting(true); }

    void iconDrawing_data();
    void iconDrawing();
    void barFill_data();
    void barFill();
    void barEasesToNewPercent();
    void dotPeriod();
    void stillWhileInactive();
    void deadDotNeverRipples();
    void restingOnlyWhenShown();
    void waitingRingDashes();
};

// Matching is exact: a different capital, a trailing space or an empty string falls to the waiting
// drawing, as "skip" does. The enum travels as int, which QCOMPARE can print on a mismatch.
void TestStepsPieces::iconDrawing_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("drawing");
    QTest::newRow("done") << "done" << int(VLStepIcon::Drawing::done);
    QTest::newRow("error") << "error" << int(VLStepIcon::Drawing::error);
    QTest::newRow("now") << "now" << int(VLStepIcon::Drawing::now);
    QTest::newRow("wait") << "wait" << int(VLStepIcon::Drawing::waiting);
    QTest::newRow("skip") << "skip" << int(VLStepIcon::Drawing::waiting);
    QTest::newRow("capital Done") << "Done" << int(VLStepIcon::Drawing::waiting);
    QTest::newRow("trailing space") << "done " << int(VLStepIcon::Drawing::waiting);
    QTest::newRow("empty") << "" << int(VLStepIcon::Drawing::waiting);
}

void TestStepsPieces::iconDrawing()
{
    QFETCH(QString, status);
    QFETCH(int, drawing);
    VLStepIcon icon(status, Qt::blue);
    QCOMPARE(int(icon.drawing()), drawing);
    icon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&icon));
    // Only the "now" ring breathes.
    QCOMPARE(icon.breathing(), drawing == int(VLStepIcon::Drawing::now));
}

// The fill is width * percent / 100, held between 5 and the full width. 50 of 200 gives 100, 1 of
// 200 would be 2 and is raised to 5, and 250 stops at 200. Absent and NaN count as no progress and
// get the minimum, while infinity fills the bar.
void TestStepsPieces::barFill_data()
{
    QTest::addColumn<std::optional<double>>("percent");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("fill");
    QTest::newRow("half of 200") << std::optional<double>(50) << qreal(200) << qreal(100);
    QTest::newRow("absent") << std::optional<double>() << qreal(200) << qreal(5);
    QTest::newRow("negative") << std::optional<double>(-5) << qreal(200) << qreal(5);
    QTest::newRow("zero") << std::optional<double>(0) << qreal(200) << qreal(5);
    QTest::newRow("not a number") << std::optional<double>(std::nan("")) << qreal(200) << qreal(5);
    QTest::newRow("over full") << std::optional<double>(250) << qreal(200) << qreal(200);
    QTest::newRow("infinite") << std::optional<double>(std::numeric_limits<double>::infinity()) << qreal(200)
                              << qreal(200);
    QTest::newRow("tiny share") << std::optional<double>(1) << qreal(200) << qreal(5);
}

// Tests the static calculation first and then a live bar of the same width, so a widget that
// stopped following the calculation would fail here too. The bar has to show its fill at once on
// first display, with no easing from zero.
void TestStepsPieces::barFill()
{
    QFETCH(std::optional<double>, percent);
    QFETCH(qreal, width);
    QFETCH(qreal, fill);
    QCOMPARE(VLStepsBar::fillWidth(percent, width), fill);
    VLStepsBar bar(percent, false, { Qt::green });
    bar.resize(int(width), 5);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.shownFill(), fill);
    QVERIFY(!bar.sweeping());
}

void TestStepsPieces::barEasesToNewPercent()
{
    // 20 percent of 200 is 40, and the later 60 percent is 120. Easing applies to a change made by
    // set, not to the first display.
    VLStepsBar bar(20, false, { Qt::green });
    bar.resize(200, 5);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.shownFill(), 40.0);
    bar.set(60, false, { Qt::green });
    QCOMPARE(bar.targetFill(), 120.0);
    // The fill passes through widths in between before it arrives.
    QVERIFY(bar.shownFill() < 120.0);
    // Polls while running the event loop, which the animation needs in order to advance; a plain
    // comparison would still see the starting width.
    QTRY_COMPARE(bar.shownFill(), 120.0);
}

// Turning on the third argument doubles the period from 1600 to 3200, and set has to apply it to
// an existing dot.
void TestStepsPieces::dotPeriod()
{
    VLPulseDot dot(Qt::red, true, false);
    QCOMPARE(dot.period(), 1600);
    dot.set(Qt::red, true, true);
    QCOMPARE(dot.period(), 3200);
}

void TestStepsPieces::stillWhileInactive()
{
    VLAppActive::shared().setActiveForTesting(false);
    VLPulseDot dot(Qt::red, true, false);
    VLStepIcon icon(QStringLiteral("now"), Qt::red);
    VLStepsBar bar({}, true, { Qt::red, Qt::blue });
    // The casts give the braced list one element type, without which the loop would not compile.
    for (QWidget *w : { static_cast<QWidget *>(&dot), static_cast<QWidget *>(&icon), static_cast<QWidget *>(&bar) }) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    QVERIFY(!dot.rippling());
    QVERIFY(!icon.breathing());
    QVERIFY(!bar.sweeping());

    // The checks follow with no event loop in between, so widgets already on screen have to react
    // to the flag inside this call.
    VLAppActive::shared().setActiveForTesting(true);
    QVERIFY(dot.rippling());
    QVERIFY(icon.breathing());
    QVERIFY(bar.sweeping());

    VLAppActive::shared().setActiveForTesting(false);
    QVERIFY(!dot.rippling());
    QVERIFY(!icon.breathing());
    QVERIFY(!bar.sweeping());
}

void TestStepsPieces::deadDotNeverRipples()
{
    VLPulseDot dot(Qt::red, false, false);
    dot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dot));
    // Going inactive and active again is the moment when animations restart, so a dot built with
    // its second argument false must stay still through it. Passing true to set then starts the
    // ripple at once.
    VLAppActive::shared().setActiveForTesting(false);
    VLAppActive::shared().setActiveForTesting(true);
    QVERIFY(!dot.rippling());
    dot.set(Qt::red, true, false);
    QVERIFY(dot.rippling());
}

// The application is active throughout, so visibility alone decides: the sweep is off before show,
// on once exposed and off again right after hide.
void TestStepsPieces::restingOnlyWhenShown()
{
    VLStepsBar bar({}, true, { Qt::red });
    QVERIFY(!bar.sweeping());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(bar.sweeping());
    bar.hide();
    QVERIFY(!bar.sweeping());
}

// The dashed ring of a waiting step, measured along the drawn circle: dashes of 3 points and gaps
// of 2.5, with no caps that lengthen the one and shorten the other.
void TestStepsPieces::waitingRingDashes()
{
    VLStepIcon icon(QStringLiteral("wait"), Qt::blue);
    constexpr int zoom = 8;
    QImage image(icon.size() * zoom, QImage::Format_ARGB32_Premultiplied);
    // With this ratio the icon paints in its own points and each point covers 8 by 8 pixels.
    image.setDevicePixelRatio(zoom);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the unpainted area transparent, so alpha
    // measures ink alone.
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Saved before measuring, so the picture is there to look at when a check below fails.
    QVERIFY(image.save(QDir::currentPath() + QStringLiteral("/stepicon-wait-x8.png")));

    // Along the middle of the stroke: the 16-point circle less half the pen's 1.5.
    const QPointF centre = QPointF(icon.width(), icon.height()) * zoom / 2.0;
    // 7.25 points, or 58 pixels. Both this and the centre are in raw pixels because QImage::pixel
    // ignores the device pixel ratio.
    const double radius = (8 - 0.75) * zoom;
    // The path is about 364 pixels long, so there are some 20 samples per pixel and rounding moves
    // a run's end very little.
    constexpr int samples = 7200;
    int strongest = 0;
    QList<int> alpha;
    for (int i = 0; i < samples; ++i) {
        const double a = 2 * M_PI * i / samples;
        const QPoint at = (centre + radius * QPointF(std::cos(a), std::sin(a))).toPoint();
        alpha << qAlpha(image.pixel(at));
        strongest = std::max(strongest, alpha.last());
    }
    QVERIFY(strongest > 0);
    // Runs of ink and of gap around the circle, starting at a change so that none is split.
    QList<bool> ink;
    // Half of the strongest alpha is the border, which puts the edge of an antialiased dash near
    // its middle and works for a translucent pen too.
    for (int a : std::as_const(alpha))
        ink << (a * 2 > strongest);
    qsizetype start = 1;
    while (start < samples && ink[start] == ink[start - 1])
        ++start;
    // A ring that is solid all round has no change to start from and fails here.
    QVERIFY(start < samples);
    QList<double> dashes;
    QList<double> gaps;
    qsizetype run = 0;
    for (qsizetype k = 0; k < samples; ++k) {
        const qsizetype i = (start + k) % samples;
        ++run;
        // The index wraps, so the last sample is compared with the one at start. Those differ by
        // the choice of start, which closes the final run.
        if (ink[(i + 1) % samples] != ink[i]) {
            // Samples to points along the circle: a 3-point dash is about 474 samples.
            const double points = run * 2 * M_PI * (8 - 0.75) / samples;
            (ink[i] ? dashes : gaps) << points;
            run = 0;
        }
    }
    // The circle holds whole periods and one short remainder: the median is a whole dash or gap.
    const auto median = [](QList<double> v) {
        // Sorts its own copy. An empty list gives 0, which is outside both tolerances below and so
        // fails.
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0.0 : v[v.size() / 2];
    };
    // Square caps on a 1.5 pen would add 0.75 at each end, making dashes 4.5 and gaps 1.0, far
    // beyond the 0.35 allowed.
    QVERIFY2(std::abs(median(dashes) - 3.0) < 0.35, qPrintable(QStringLiteral("dash %1").arg(median(dashes))));
    QVERIFY2(std::abs(median(gaps) - 2.5) < 0.35, qPrintable(QStringLiteral("gap %1").arg(median(gaps))));
    // The circle is about 45.6 points and a period 5.5, so 8 whole periods fit.
    QVERIFY2(dashes.size() >= 8, qPrintable(QString::number(dashes.size())));
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestStepsPieces)
#include "tst_stepspieces.moc"
