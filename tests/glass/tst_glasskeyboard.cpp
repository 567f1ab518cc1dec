/*
 * Shows real pickers and the glass settings form on screen, grabs them as images and judges them
 * by their pixels, since a ring, a divider or a box outline can be seen in no property. Before
 * each test a new home and a new shared look are set up in the light theme, which the measured
 * contrasts depend on. The contrast helper turns two pixels into one ratio, and each test keeps
 * the best ratio found in a small area and compares it with a floor.
 */
#include "OrlinGlass/GlassL10n.h"
#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/GlassLookSettings.h"
#include "OrlinGlass/SegmentedPicker.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// WCAG 2 contrast of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    // Each sRGB channel is made linear before weighting, as the contrast ratio is defined on light
    // and not on stored values. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and equal
    // colours give 1.
    const auto lum = [](const QColor &c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// The glass module's controls and the keyboard and the eye: a picker's segments ring in the glass
// accent while focused and are chosen by Space or Return, unchosen segments are divided, and the
// "Custom accent" check box is seen against the light glass background.
class TestGlassKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        GlassL10n::setRu(true);
        // The prefix comes before the reset, because an instance keeps the prefix it was created
        // with.
        GlassLook::setKeyPrefix(QStringLiteral("glass."));
        GlassLook::resetSharedForTesting();
        GlassLook::shared().setWindow([this] { return &m_window; });
        GlassLook::shared().setTheme(QStringLiteral("light"));
        GlassLook::shared().apply();
    }

    void segmentRingsAndAnswersKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }

    void segmentRingsAndAnswersKeys()
    {
        QFETCH(int, key);
        SegmentedPicker picker;
        for (const char *tag : { "system", "light", "dark" })
            picker.addSegment(QString::fromLatin1(tag), QString::fromLatin1(tag), QString::fromLatin1(tag));
        picker.select(QStringLiteral("system"));
        picker.show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        // Activating the window may already have put the focus on a segment. It is taken away so
        // that the first image has no ring to hide the difference.
        if (QWidget *holder = QApplication::focusWidget())
            holder->clearFocus();
        QAbstractButton *light = picker.segment(1);
        QTRY_VERIFY(!light->hasFocus());
        const QImage before = picker.grab().toImage();
        light->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(light->hasFocus());
        const QImage after = picker.grab().toImage();
        int changed = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x)
                changed += after.pixel(x, y) != before.pixel(x, y);
        }
        QVERIFY2(changed >= 40, qPrintable(QString::number(changed)));
        // The spy starts after the initial select, so the one signal it counts comes from the key.
        QSignalSpy picked(&picker, &SegmentedPicker::picked);
        QTest::keyClick(light, Qt::Key(key));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picker.selected(), QVariant(QStringLiteral("light")));
    }

    void unchosenSegmentsAreDivided()
    {
        GlassLookSettings form;
        form.resize(420, 260);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *theme = form.findChild<SegmentedPicker *>(QStringLiteral("glass.theme"));
        theme->select(QStringLiteral("system"));
        const QImage image = form.grab(theme->geometry()).toImage();
        const QRect g = theme->segment(1)->geometry();
        // right() is the last column inside the segment: left 100 and width 80 give 179, and the
        // loop tries 178 to 180. Each column is compared with its own pixel near the top, so a
        // line that stops short of the top shows up against the plain background.
        const int x = g.right();
        double best = 1;
        for (int dx = -1; dx <= 1; ++dx)
            best = std::max(
                best, contrast(image.pixelColor(x + dx, g.center().y()), image.pixelColor(x + dx, g.top() + 1)));
        QVERIFY2(best >= 1.4, qPrintable(QString::number(best)));
    }

    void customAccentBoxStandsOut()
    {
        GlassLookSettings form;
        form.resize(420, 260);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *box = form.findChild<QCheckBox *>(QStringLiteral("glass.customAccent"));
        QVERIFY(!box->isChecked());
        const QImage image = box->grab().toImage();
        // The strip starts 6 pixels left of the box and its column 1 is read, so the background is
        // sampled 5 pixels outside the box.
        const QColor around
            = form.grab(QRect(box->x() - 6, box->y(), 4, box->height())).toImage().pixelColor(1, box->height() / 2);
        double best = 1;
        // Only the first 24 columns count, to measure the indicator and not the label's text. The
        // floor of 3 is the WCAG minimum for parts of controls.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < 24 && x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), around));
        }
        QVERIFY2(best >= 3, qPrintable(QString::number(best)));
        const QByteArray build = qgetenv("VL_BUILD_DIR");
        const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
        QDir().mkpath(folder);
        QVERIFY(form.grab().save(folder + u"/glass-settings-light.png"));
    }

private:
    QWidget m_window;
    std::unique_ptr<TestHome> m_home;
};

// m_window is a widget held by value, so the application object must exist before the test object;
// this macro creates them in that order.
QTEST_MAIN(TestGlassKeyboard)
#include "tst_glasskeyboard.moc"
