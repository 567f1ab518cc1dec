#include "Velmora/steps/views/AppActive.h"
#include "Velmora/steps/views/PulseDot.h"
#include "Velmora/steps/views/StepIcon.h"
#include "Velmora/steps/views/StepsBar.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

// The step icon, the pulse dot and the bar: what they draw and that their endless animations
// follow the application's active flag.
class TestStepsPieces : public QObject
{
    Q_OBJECT
private slots:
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
};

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
    VLStepsBar bar(20, false, { Qt::green });
    bar.resize(200, 5);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.shownFill(), 40.0);
    bar.set(60, false, { Qt::green });
    QCOMPARE(bar.targetFill(), 120.0);
    // The fill passes through widths in between before it arrives.
    QVERIFY(bar.shownFill() < 120.0);
    QTRY_COMPARE(bar.shownFill(), 120.0);
}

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
    for (QWidget *w : { static_cast<QWidget *>(&dot), static_cast<QWidget *>(&icon), static_cast<QWidget *>(&bar) }) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    QVERIFY(!dot.rippling());
    QVERIFY(!icon.breathing());
    QVERIFY(!bar.sweeping());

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
    VLAppActive::shared().setActiveForTesting(false);
    VLAppActive::shared().setActiveForTesting(true);
    QVERIFY(!dot.rippling());
    dot.set(Qt::red, true, false);
    QVERIFY(dot.rippling());
}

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

QTEST_MAIN(TestStepsPieces)
#include "tst_stepspieces.moc"
