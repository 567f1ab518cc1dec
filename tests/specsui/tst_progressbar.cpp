#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/specs/Progress.h"
#include "Velmora/specs/views/HundredthsToggle.h"
#include "Velmora/specs/views/ProgressBar.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SystemColors.h"
#include "Velmora/ui/ToggleRow.h"
#include "support/FakeNotifications.h"
#include "support/KitWindow.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <memory>

// The progress bar and the hundredths switch: fill widths and colours, what is shown and read
// out, and how both follow the shared setting; plus pictures for people to look at.
class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fillWidth_data();
    void fillWidth();
    void drawnFill();
    void colours_data();
    void colours();
    void givenColourWins();
    void textsAndReadOut_data();
    void textsAndReadOut();
    void barFollowsTheSetting();
    void switchStoresAndEveryViewFollows();
    void shots_data();
    void shots();

private:
    // Made anew by init() and dropped by cleanup(), so recorded notices never carry over from one
    // test to the next.
    std::unique_ptr<FakeNotifications> m_notices;
};

void TestProgressBar::init()
{
    // In place before the setting is touched, so that the notice this may cause is recorded here
    // too.
    m_notices = std::make_unique<FakeNotifications>();
    VLProgress::setHundredths(true);
    VLProgress::waitForWrites();
    // Cleared only after the writes are done; the counts in the tests then hold nothing but their
    // own flips.
    m_notices->posted.clear();
}

void TestProgressBar::cleanup()
{
    VLProgress::waitForWrites();
    m_notices.reset();
    // The look is shared by the whole process, and shots() changes its text scale.
    Look::shared().reset();
}

// Widths are for a track 200 wide and 6 high. Half a percent would be 1 point, too narrow for a
// rounded end, so it is raised to the height, 6; exactly 0 stays empty.
void TestProgressBar::fillWidth_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("width");
    QTest::newRow("0 draws nothing") << 0.0 << 0.0;
    QTest::newRow("0.5 is a dot as wide as high") << 0.5 << 6.0;
    QTest::newRow("half") << 50.0 << 100.0;
    QTest::newRow("all") << 100.0 << 200.0;
    QTest::newRow("above 100") << 140.0 << 200.0;
    QTest::newRow("below 0") << -3.0 << 0.0;
    // NaN compares false with everything, so ordinary range checks can let it through; it has to
    // end as an empty bar.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void TestProgressBar::fillWidth()
{
    QFETCH(double, percent);
    QFETCH(double, width);
    QCOMPARE(VLProgressBar::fillWidth(percent, 200, 6), width);
}

void TestProgressBar::drawnFill()
{
    // A bar without texts is all track: 200 points, filled to half.
    auto *bar = new VLProgressBar(50, std::nullopt, QColor(255, 0, 0), 6, false);
    auto window = kitWindow(bar, false);
    window->resize(200, 20);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(bar->track()->width(), 200);
    QCOMPARE(bar->track()->height(), 6);
    const QImage image = bar->track()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Takes a column in points at mid-height, 3 of 6. The grabbed image is in device pixels, so
    // both coordinates are multiplied by the ratio. The colour limits are loose, so the exact
    // shade does not matter.
    const auto redAt = [&](int x) {
        const QColor c = image.pixelColor(int(x * ratio), int(3 * ratio));
        return c.red() > 200 && c.green() < 120;
    };
    QVERIFY(redAt(20));
    // The fill ends at 100 of 200, so 90 and 110 lie close on either side of the edge.
    QVERIFY(redAt(90));
    QVERIFY(!redAt(110));
    QVERIFY(!redAt(180));
}

// The rows sit on the borders: orange below 34, blue from 34 up to but not including 100, green at
// 100.
void TestProgressBar::colours_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("colour");
    QTest::newRow("33.9") << 33.9 << "orange";
    QTest::newRow("34") << 34.0 << "blue";
    QTest::newRow("99.99") << 99.99 << "blue";
    QTest::newRow("100") << 100.0 << "green";
    QTest::newRow("0") << 0.0 << "orange";
}

void TestProgressBar::colours()
{
    QFETCH(double, percent);
    QFETCH(QString, colour);
    for (const bool dark : { false, true }) {
        const QColor expected = colour == u"green" ? VLSystemColor::green(dark)
            : colour == u"blue"                    ? VLSystemColor::blue(dark)
                                                   : VLSystemColor::orange(dark);
        QCOMPARE(VLProgressBar::color(percent, dark), expected);
        // The view takes the scheme it is drawn in.
        auto *bar = new VLProgressBar(percent, std::nullopt, std::nullopt, 6, true);
        auto window = kitWindow(bar, dark);
        QCOMPARE(bar->fillColor(), expected);
    }
}

void TestProgressBar::givenColourWins()
{
    // At 100 percent the bar would be green by itself, so the result can only come from the colour
    // passed in.
    VLProgressBar bar(100, std::nullopt, QColor(1, 2, 3), 6, true);
    QCOMPARE(bar.fillColor(), QColor(1, 2, 3));
}

// What is seen and what is read out are separate: hiding the texts does not shorten the read-out,
// and a dash for a missing estimate is read but not shown. With no time left given, the read-out
// is the percent alone.
void TestProgressBar::textsAndReadOut_data()
{
    QTest::addColumn<bool>("showsText");
    QTest::addColumn<std::optional<QString>>("eta");
    QTest::addColumn<bool>("etaShown");
    QTest::addColumn<QString>("readOut");
    const QString line = QStringLiteral("≈ 45 min left · by 14:45");
    QTest::newRow("text and time left") << true << std::optional(line) << true << "42.37%, " + line;
    QTest::newRow("texts off, still read out") << false << std::optional(line) << false << "42.37%, " + line;
    QTest::newRow("no estimate: a dash, read out only")
        << true << std::optional(QStringLiteral("—")) << false << QStringLiteral("42.37%, —");
    QTest::newRow("no time left given") << true << std::optional<QString>() << false << QStringLiteral("42.37%");
}

void TestProgressBar::textsAndReadOut()
{
    QFETCH(bool, showsText);
    QFETCH(std::optional<QString>, eta);
    QFETCH(bool, etaShown);
    QFETCH(QString, readOut);
    auto *bar = new VLProgressBar(42.379, eta, std::nullopt, 6, showsText);
    auto window = kitWindow(bar, false);
    window->resize(300, 40);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *text = bar->findChild<VLLabel *>(QStringLiteral("progressText"));
    auto *line = bar->findChild<VLLabel *>(QStringLiteral("progressEta"));
    QVERIFY(text && line);
    QCOMPARE(text->isVisible(), showsText);
    // Holds for the hidden label as well: the text is set whether or not it is shown.
    QCOMPARE(text->text(), QStringLiteral("42.37%"));
    QCOMPARE(line->isVisible(), etaShown);
    if (etaShown)
        QCOMPARE(line->text(), *eta);
    QCOMPARE(bar->accessibleName(), readOut);
    // The bar itself carries the full read-out; a name on the inner label too could have the
    // percent announced twice.
    QVERIFY(text->accessibleName().isEmpty());
    // The percent text is never cut short.
    if (showsText)
        QVERIFY(text->width() >= text->sizeHint().width());
}

void TestProgressBar::barFollowsTheSetting()
{
    auto *bar = new VLProgressBar(42.379, std::nullopt, std::nullopt, 6, true);
    auto window = kitWindow(bar, false);
    auto *text = bar->findChild<VLLabel *>(QStringLiteral("progressText"));
    QCOMPARE(text->text(), QStringLiteral("42.37%"));
    VLProgress::setHundredths(false);
    // The bar hears of the change through a notice, so the new text is awaited and not expected at
    // once.
    QTRY_COMPARE(text->text(), QStringLiteral("42%"));
    QCOMPARE(bar->accessibleName(), QStringLiteral("42%"));
    // A bar made now starts from the stored setting.
    VLProgressBar later(42.379, std::nullopt, std::nullopt, 6, true);
    QCOMPARE(later.text(), QStringLiteral("42%"));
}

// Two switches and a bar share one setting. Flipping either switch, by mouse or by keyboard, has
// to move the other two.
void TestProgressBar::switchStoresAndEveryViewFollows()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *flipped = new VLHundredthsToggle(QStringLiteral("Сотые доли"));
    auto *other = new VLHundredthsToggle(QStringLiteral("Hundredths"));
    auto *bar = new VLProgressBar(99.99, std::nullopt, std::nullopt, 6, true);
    layout->addWidget(flipped);
    layout->addWidget(other);
    layout->addWidget(bar);
    auto window = kitWindow(column, false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(flipped->isOn());
    QCOMPARE(flipped->row()->titleLabel()->text(), QStringLiteral("Сотые доли"));

    QTest::mouseClick(flipped->row(), Qt::LeftButton);
    QVERIFY(!flipped->isOn());
    QCOMPARE(VLProgress::hundredths(), false);
    // Exactly one notice for one flip: the second switch follows without announcing a change of
    // its own.
    QTRY_COMPARE(m_notices->postedNames(), QStringList { QStringLiteral("app.orlin.velmora.hundredths.changed") });
    QTRY_VERIFY(!other->isOn());
    QVERIFY(!other->row()->isOn());
    // Cut, not rounded: 99.99 becomes 99%, where rounding would show 100% for something
    // unfinished.
    QTRY_COMPARE(bar->text(), QStringLiteral("99%"));

    // Keyboard: the switch takes focus and flips with the space bar.
    other->row()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(other->row(), Qt::Key_Space);
    QTRY_VERIFY(flipped->isOn());
    QTRY_COMPARE(bar->text(), QStringLiteral("99.99%"));
    // One notice for each of the two flips; a follower that posted again would raise the count.
    QCOMPARE(m_notices->posted.size(), 2);
}

// Two schemes, two languages and two scales give eight rows, with names such as dark-ru-large.
void TestProgressBar::shots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("scale");
    for (bool dark : { false, true }) {
        for (const char *lang : { "en", "ru" }) {
            for (double scale : { 1.0, 1.4 }) {
                QTest::addRow("%s-%s-%s", dark ? "dark" : "light", lang, scale > 1 ? "large" : "small")
                    << dark << QString::fromLatin1(lang) << scale;
            }
        }
    }
}

void TestProgressBar::shots()
{
    QFETCH(bool, dark);
    QFETCH(QString, language);
    QFETCH(double, scale);
    // Language and scale are set before any widget is built, so that all of them are created with
    // these values.
    VL::setLanguage(language);
    Look::shared().setTextScale(scale);
    const bool russian = language == u"ru";
    // A fixed clock keeps the times in the pictures the same from run to run.
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 0), Qt::LocalTime);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *toggle = new VLHundredthsToggle(
        russian ? QStringLiteral("Проценты с сотыми долями") : QStringLiteral("Percent in hundredths"));
    column->addWidget(toggle);
    column->addWidget(new VLProgressBar(0, VLProgress::eta(std::nullopt, now, russian), std::nullopt, 6, true));
    column->addWidget(new VLProgressBar(0.5, VLProgress::eta(125, now, russian), std::nullopt, 6, true));
    column->addWidget(new VLProgressBar(33.9, VLProgress::eta(45, now, russian), std::nullopt, 6, true));
    column->addWidget(new VLProgressBar(66.666, VLProgress::eta(45, now, russian), std::nullopt, 8, true));
    column->addWidget(new VLProgressBar(100, std::nullopt, std::nullopt, 6, true));
    column->addWidget(new VLProgressBar(58, std::nullopt, std::nullopt, 4, false));
    column->addStretch(1);
    auto window = kitWindow(page, dark);
    // The narrowest card a host gives it.
    window->resize(260, 100);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // As reached with the Tab key: a window hands its first control the focus without a ring.
    toggle->row()->clearFocus();
    toggle->row()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(toggle->row()->hasFocus());
    // The height can be fitted only now, with the width at 260 and the texts in place; it depends
    // on language and scale.
    window->resize(260, window->sizeHint().height());
    QCoreApplication::processEvents();

    // The texts of every bar fit beside their tracks.
    for (VLProgressBar *bar : page->findChildren<VLProgressBar *>()) {
        auto *text = bar->findChild<VLLabel *>(QStringLiteral("progressText"));
        // The bar made without texts keeps its label hidden, so only its track is measured.
        if (text->isVisible())
            QVERIFY(text->geometry().right() <= bar->width());
        // Even with large text at the narrowest width, the texts must leave the track more than 60
        // points.
        QVERIFY(bar->track()->width() > 60);
    }

    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QVERIFY(QDir().mkpath(folder));
    // Repeats the parts of the row name, so each row writes its own picture and a later run
    // replaces it.
    const QString name = QStringLiteral("progressbar-%1-%2-%3")
                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language,
                                 scale > 1 ? QStringLiteral("large") : QStringLiteral("small"));
    QVERIFY(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

QTEST_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
