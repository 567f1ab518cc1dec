/*
 * Builds busy lines and offline banners for chosen waits, errors and copy dates, then reads their
 * texts, colours, links and pixels. Time comes from m_now: init() hooks both widget classes to it,
 * so a case moves time by assigning the field, and texts with seconds or dates come out the same
 * on each run. The hooks and the language switches are static, so cleanup() has to undo them after
 * each row. The small helpers look children up by object name and turn a missing child into a
 * failed check. The last case lays all the states out in one window, saves a picture per row and
 * samples its pixels.
 */
#include "Velmora/core/Busy.h"
#include "Velmora/core/Offline.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/BusyLine.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/OfflineBanner.h"
#include "Velmora/ui/OneLineText.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "tests/support/KitWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Makes std::exception_ptr known to the meta-type system, through which addColumn() and QFETCH
// carry the error column.
Q_DECLARE_METATYPE(std::exception_ptr)

// The busy line and the offline banner: what they show in each state, that they move on with the
// clock, that their links act, and pictures of both under the build folder's "shots".
class TestWaitViews : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once before everything else, and init() and cleanup() around
    // each test function and each data row.
    void initTestCase();
    void init();
    void cleanup();

    void busyLine_data();
    void busyLine();
    void busyLineMovesOnWithTheClock();
    void busyLineLinksAct();
    void busyLineInRussian();
    void busyLineCutsItsTextWhenNarrow();

    void banner_data();
    void banner();
    void bannerTurnsTheDay();

    void shots_data();
    void shots();

private:
    // Set once in initTestCase() and read by shots().
    QString m_folder;
    // The time both widgets see. The clock hooks capture this object and read the field on each
    // call, so assigning it is enough to move time on.
    QDateTime m_now;
};

namespace {

bool shown(const QWidget *parent, const char *name)
{
    // isVisibleTo() asks whether the child would show if the parent did, so the answer does not
    // depend on the parent being on screen. A child that does not exist counts as not shown.
    const auto *child = parent->findChild<QWidget *>(QLatin1String(name));
    return child && child->isVisibleTo(parent);
}

QString textOf(const QWidget *parent, const char *name)
{
    const auto *text = parent->findChild<VLOneLineText *>(QLatin1String(name));
    // The marker makes a comparison fail with a readable value where a null pointer would crash.
    return text ? text->text() : QStringLiteral("<missing>");
}

// A window: the look's background under the content.
std::unique_ptr<QWidget> window(QWidget *content, bool dark, const QSize &size)
{
    auto host = kitWindow(content, dark);
    host->resize(size);
    return host;
}

} // namespace

void TestWaitViews::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    // If this fails, Qt Test runs none of the test functions, so shots() can rely on the folder
    // being there.
    QVERIFY(QDir().mkpath(m_folder));
}

void TestWaitViews::init()
{
    // The two classes keep separate language switches, so both have to be set.
    VLBusy::setRussian(false);
    VLOffline::setRussian(false);
    // A fixed evening, later than the 14:05 copy in banner_data() and one day after the 16
    // December one, which makes them "today" and "yesterday".
    m_now = QDateTime(QDate(2026, 12, 17), QTime(18, 0));
    VLBusyLine::setClockForTesting([this] { return m_now; });
    VLOfflineBanner::setClockForTesting([this] { return m_now; });
}

void TestWaitViews::cleanup()
{
    // The hooks capture this test object, so they must not stay installed after it is gone.
    VLBusyLine::setClockForTesting({});
    VLOfflineBanner::setClockForTesting({});
    VLBusy::resetRussianForTesting();
    VLOffline::resetRussianForTesting();
}

void TestWaitViews::busyLine_data()
{
    QTest::addColumn<int>("waited"); // seconds; -1: no start
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("withRetry");
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("tint"); // red, orange, secondary

    // A null exception_ptr stands for "no error".
    const std::exception_ptr none;
    const auto timeout = std::make_exception_ptr(VLBusyError::timeout(20));
    // Without a start there is nothing to count, so the text has no time part. Retry stays hidden
    // although a handler is given, while Cancel is offered.
    QTest::newRow("no start") << -1 << none << true << true << "working"
                              << "working" << true << false << true << "secondary";
    QTest::newRow("no start, no actions") << -1 << none << false << false << "working"
                                          << "working" << true << false << false << "secondary";
    QTest::newRow("working") << 3 << none << true << true << "working · 3 s"
                             << "working" << true << false << true << "secondary";
    // From here on the text and the spoken name differ in more than one row: the name carries the
    // state but never the running seconds.
    QTest::newRow("slow") << 12 << none << true << true << "taking long… · 12 s"
                          << "taking long…" << true << false << true << "orange";
    // 65 seconds are written as 1:05, in minutes and seconds, where the shorter waits use "12 s".
    // Retry appears at this level.
    QTest::newRow("stuck") << 65 << none << true << true << "looks stuck · 1:05"
                           << "looks stuck" << true << true << true << "red";
    // The level alone is not enough: without a handler there is no Retry link.
    QTest::newRow("stuck, no retry") << 65 << none << false << true << "looks stuck · 1:05"
                                     << "looks stuck" << true << false << true << "red";
    // An error outranks the wait. Although a start 3 seconds ago and both handlers are given, the
    // spinner, the time and Cancel go, and Retry shows at once.
    QTest::newRow("error") << 3 << timeout << true << true << "Server did not answer in 20 s"
                           << "Server did not answer in 20 s" << false << true << false << "red";
    QTest::newRow("error, no retry") << -1 << timeout << false << true << "Server did not answer in 20 s"
                                     << "Server did not answer in 20 s" << false << false << false << "red";
    QTest::newRow("offline error") << -1 << std::make_exception_ptr(VLURLError(VLURLError::notConnectedToInternet))
                                   << true << false << "No internet"
                                   << "No internet" << false << true << false << "red";
}

void TestWaitViews::busyLine()
{
    QFETCH(int, waited);
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, withRetry);
    QFETCH(bool, withCancel);
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QFETCH(bool, spinner);
    QFETCH(bool, retry);
    QFETCH(bool, cancel);
    QFETCH(QString, tint);

    // Turns the wait into a start before the fixed clock: 12 gives 17:59:48, and -1 gives no start
    // at all.
    const std::optional<QDateTime> since = waited < 0 ? std::nullopt : std::optional(m_now.addSecs(-waited));
    // Typed as std::function and not left as a lambda, because the conditional expressions below
    // need a common type with nullptr. A null one becomes an empty function, meaning no handler.
    std::function<void()> noop = [] {};
    VLBusyLine line(since, error, VLBusy::ui, withRetry ? noop : nullptr, withCancel ? noop : nullptr);
    // Pinned to light because the expected colours below are all resolved with dark set to false.
    VLEnvironment::setColorScheme(&line, Look::ColorScheme::Light);
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));

    QCOMPARE(textOf(&line, "vlBusyText"), text);
    QCOMPARE(line.accessibleName(), spoken);
    QCOMPARE(shown(&line, "vlBusySpinner"), spinner);
    // Spinner and icon exclude each other, so one column in the table covers both.
    QCOMPARE(shown(&line, "vlBusyIcon"), !spinner);
    QCOMPARE(shown(&line, "vlBusyRetry"), retry);
    QCOMPARE(shown(&line, "vlBusyCancel"), cancel);
    const QColor expected = tint == QLatin1String("red") ? VLSystemColor::red(false)
        : tint == QLatin1String("orange")                ? VLSystemColor::orange(false)
                                                         : VLInk(VLInkLevel::secondary).resolve(false).value();
    QCOMPARE(line.tint(), expected);
    // The text takes the tint once something is wrong, else the ordinary text colour.
    const QColor ink = line.findChild<VLOneLineText *>(QStringLiteral("vlBusyText"))->inkColor();
    // The secondary tint does not reach the text: an ordinary wait keeps the label colour, and
    // only orange and red carry over.
    QCOMPARE(ink, tint == QLatin1String("secondary") ? VLSystemColor::label(false) : expected);
    // In the table only the error rows have no spinner, so the icon is always expected in red.
    if (!spinner)
        QCOMPARE(line.findChild<VLGlyph *>(QStringLiteral("vlBusyIcon"))->inkColor(), VLSystemColor::red(false));
}

void TestWaitViews::busyLineMovesOnWithTheClock()
{
    // The start equals the clock, so the line begins at 0 seconds.
    const QDateTime since = m_now;
    VLBusyLine line(
        since, {}, VLBusy::ui, [] {}, [] {});
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    QCOMPARE(textOf(&line, "vlBusyText"), QStringLiteral("working · 0 s"));
    QVERIFY(!shown(&line, "vlBusyRetry"));

    // The line reads the clock by itself every second.
    m_now = since.addSecs(8);
    // The macro runs the event loop while it polls, which lets the line's own timer fire. 2500 ms
    // leaves room for two ticks of a second.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&line, "vlBusyText"), QStringLiteral("taking long… · 8 s"), 2500);
    QCOMPARE(line.level(), QStringLiteral("slow"));
    QVERIFY(!shown(&line, "vlBusyRetry"));

    m_now = since.addSecs(60);
    // Exactly 60 seconds already counts as stuck here and is written as 1:00.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&line, "vlBusyText"), QStringLiteral("looks stuck · 1:00"), 2500);
    QVERIFY(shown(&line, "vlBusyRetry")); // Retry comes once the wait is stuck
    QVERIFY(shown(&line, "vlBusyCancel"));
    QCOMPARE(line.accessibleName(), QStringLiteral("looks stuck"));

    // The AI limits are longer.
    VLBusyLine ai(since, {}, VLBusy::ai);
    // The clock still stands at 60 seconds: the same wait that is stuck under the ui limits is
    // only slow under these.
    QCOMPARE(ai.level(), QStringLiteral("slow"));
}

void TestWaitViews::busyLineLinksAct()
{
    // The counters are declared before the line, so they outlive the handlers that hold references
    // to them.
    int retried = 0;
    int cancelled = 0;
    // 90 seconds put the line at the stuck level, the one state without an error that offers Retry
    // beside Cancel.
    VLBusyLine stuck(
        m_now.addSecs(-90), {}, VLBusy::ui, [&] { ++retried; }, [&] { ++cancelled; });
    stuck.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stuck));
    auto *retry = stuck.findChild<QAbstractButton *>(QStringLiteral("vlBusyRetry"));
    auto *cancel = stuck.findChild<QAbstractButton *>(QStringLiteral("vlBusyCancel"));
    QVERIFY(retry && cancel);
    QCOMPARE(retry->text(), QStringLiteral("Retry"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(retried, 1);
    // Checked between the two clicks, so links wired to the wrong handler or to both would be
    // noticed.
    QCOMPARE(cancelled, 0);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancelled, 1);
}

void TestWaitViews::busyLineInRussian()
{
    VLBusy::setRussian(true);
    VLBusyLine working(
        std::nullopt, {}, VLBusy::ui, [] {}, [] {});
    // The line is never shown in this case, so the text has to be in place once the constructor
    // returns.
    QCOMPARE(textOf(&working, "vlBusyText"), QStringLiteral("работаю"));
    QCOMPARE(working.findChild<QAbstractButton *>(QStringLiteral("vlBusyCancel"))->text(), QStringLiteral("Отмена"));
    VLBusyLine stuck(m_now.addSecs(-75), {}, VLBusy::ui, [] {});
    // 75 seconds become 1:15; only the words change with the language, not the time format.
    QCOMPARE(textOf(&stuck, "vlBusyText"), QStringLiteral("похоже, зависло · 1:15"));
    QCOMPARE(stuck.findChild<QAbstractButton *>(QStringLiteral("vlBusyRetry"))->text(), QStringLiteral("Повторить"));
}

void TestWaitViews::busyLineCutsItsTextWhenNarrow()
{
    const auto error = std::make_exception_ptr(std::runtime_error(
        "the connection to the lab server was reset while the answer was still streaming in, twice over"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *line = new VLBusyLine(std::nullopt, error, VLBusy::ui, [] {});
    layout->addWidget(line);
    // Takes up the spare height, so the line keeps its own height at the top.
    layout->addStretch(1);
    auto host = window(column, false, QSize(220, 60));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // A line that demanded its full text width as a minimum would make the layout push the window
    // beyond 220.
    QCOMPARE(host->width(), 220); // the line does not widen its window
    QVERIFY(line->width() <= 220);
    const auto *text = line->findChild<VLOneLineText *>(QStringLiteral("vlBusyText"));
    // shownText() is the shortened form on screen, while text() keeps the whole message, as the
    // next check shows.
    QVERIFY(text->shownText().endsWith(QStringLiteral("…")));
    QVERIFY(text->text().startsWith(QStringLiteral("Error: the connection")));
    QVERIFY(shown(line, "vlBusyRetry")); // the link keeps its room
    QVERIFY(line->findChild<QWidget *>(QStringLiteral("vlBusyRetry"))->geometry().right() <= line->width());
}

void TestWaitViews::banner_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<std::optional<QDateTime>>("since");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    const QDateTime today(QDate(2026, 12, 17), QTime(14, 5));
    const QDateTime yesterday(QDate(2026, 12, 16), QTime(9, 30));
    const QString help = "Showing a saved copy. It refreshes by itself once the connection is back.";
    const QString helpRu = "Показана сохранённая копия. Как только связь вернётся, данные обновятся сами.";
    QTest::newRow("no copy date") << false << std::optional<QDateTime>() << "Offline · will refresh when back online"
                                  << help;
    // A copy from the clock's own day shows only the time; the tooltip is the help text followed
    // by the same stamp.
    QTest::newRow("today") << false << std::optional(today)
                           << "Offline · data from 14:05, will refresh when back online" << help + " data from 14:05";
    // A copy from another day gets its day and month in front of the time.
    QTest::newRow("yesterday") << false << std::optional(yesterday)
                               << "Offline · data from 16 Dec 09:30, will refresh when back online"
                               << help + " data from 16 Dec 09:30";
    QTest::newRow("ru, today") << true << std::optional(today)
                               << "Офлайн · данные от 14:05, обновлю, как появится связь"
                               << helpRu + " данные от 14:05";
    QTest::newRow("ru, no copy date") << true << std::optional<QDateTime>() << "Офлайн · обновлю, как появится связь"
                                      << helpRu;
}

void TestWaitViews::banner()
{
    QFETCH(bool, russian);
    QFETCH(std::optional<QDateTime>, since);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    // Set before the banner is built, since its text is read without any refresh.
    VLOffline::setRussian(russian);
    VLOfflineBanner banner(since);
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    QCOMPARE(textOf(&banner, "vlOfflineText"), text);
    QCOMPARE(banner.toolTip(), tooltip);
    QVERIFY(shown(&banner, "vlOfflineIcon"));
    QCOMPARE(banner.findChild<VLGlyph *>(QStringLiteral("vlOfflineIcon"))->symbol(), QStringLiteral("wifi.slash"));

    // A title and tail of the caller's own.
    VLOfflineBanner own(QStringLiteral("Cached"), since, QStringLiteral("refresh pending"));
    // Only the two ends are checked, so this holds for rows with and without a date; the part
    // between them is the date text, if there is one.
    QVERIFY(textOf(&own, "vlOfflineText").startsWith(QStringLiteral("Cached · ")));
    QVERIFY(textOf(&own, "vlOfflineText").endsWith(QStringLiteral("refresh pending")));
}

void TestWaitViews::bannerTurnsTheDay()
{
    // Ten minutes before midnight, so the clock can cross into the next day with a step of only
    // ten minutes, from 23:55 to 0:05.
    const QDateTime copy(QDate(2026, 12, 17), QTime(23, 50));
    m_now = QDateTime(QDate(2026, 12, 17), QTime(23, 55));
    VLOfflineBanner banner(copy);
    QCOMPARE(VLOfflineBanner::stamp(copy), QStringLiteral("23:50"));
    QCOMPARE(
        textOf(&banner, "vlOfflineText"), QStringLiteral("Offline · data from 23:50, will refresh when back online"));
    m_now = QDateTime(QDate(2026, 12, 18), QTime(0, 5));
    // Called directly, so the case need not wait for the banner to update by itself. stamp() reads
    // the clock at each call and needs no such step.
    banner.refresh();
    QCOMPARE(VLOfflineBanner::stamp(copy), QStringLiteral("17 Dec 23:50"));
    QCOMPARE(textOf(&banner, "vlOfflineText"),
        QStringLiteral("Offline · data from 17 Dec 23:50, will refresh when back online"));
}

void TestWaitViews::shots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<int>("width");
    QTest::newRow("en-light") << false << false << 420;
    QTest::newRow("en-dark") << true << false << 420;
    QTest::newRow("ru-light") << false << true << 420;
    QTest::newRow("ru-dark") << true << true << 420;
    // At 200 wide the 16-point margins leave 168 for the texts, which tests that long ones are cut
    // and do not widen the window.
    QTest::newRow("en-light-narrow") << false << false << 200;
    QTest::newRow("ru-dark-narrow") << true << true << 200;
}

void TestWaitViews::shots()
{
    QFETCH(bool, dark);
    QFETCH(bool, russian);
    QFETCH(int, width);
    VLBusy::setRussian(russian);
    VLOffline::setRussian(russian);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // Left alignment keeps a line at its own width instead of stretching it over the column. The
    // pixel check at the end needs that: it samples background to the right of a line.
    column->addWidget(new VLBusyLine(std::nullopt, {}, VLBusy::ui, nullptr, [] {}), 0, Qt::AlignLeft);
    column->addWidget(new VLBusyLine(
                          m_now.addSecs(-4), {}, VLBusy::ui, [] {}, [] {}),
        0, Qt::AlignLeft);
    column->addWidget(new VLBusyLine(
                          m_now.addSecs(-23), {}, VLBusy::ui, [] {}, [] {}),
        0, Qt::AlignLeft);
    // The fourth line, 75 seconds old and therefore stuck; the check at the end finds it by this
    // position, so the order of these calls matters.
    column->addWidget(new VLBusyLine(
                          m_now.addSecs(-75), {}, VLBusy::ui, [] {}, [] {}),
        0, Qt::AlignLeft);
    column->addWidget(new VLBusyLine(
                          m_now, std::make_exception_ptr(VLBusyError::timeout(20)), VLBusy::ui, [] {}, [] {}),
        0, Qt::AlignLeft);
    column->addWidget(new VLBusyLine(std::nullopt, std::make_exception_ptr(VLURLError(VLURLError::cannotFindHost))), 0,
        Qt::AlignLeft);
    column->addWidget(new VLOfflineBanner(QDateTime(QDate(2026, 12, 17), QTime(14, 5))), 0, Qt::AlignLeft);
    column->addWidget(new VLOfflineBanner(QDateTime(QDate(2026, 12, 16), QTime(9, 30))), 0, Qt::AlignLeft);
    column->addWidget(new VLOfflineBanner(std::nullopt), 0, Qt::AlignLeft);
    column->addStretch(1);

    auto host = window(page, dark, QSize(width, 300));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // Lets pending layout and paint work finish before geometry and pixels are read.
    QCoreApplication::processEvents();
    QCOMPARE(host->width(), width); // nothing widens the window
    // The anchored pattern matches the names of the nine top widgets only, not their inner parts
    // such as "vlBusyText".
    for (QWidget *w : page->findChildren<QWidget *>(QRegularExpression("^vl(BusyLine|OfflineBanner)$"))) {
        QVERIFY(w->geometry().right() < width);
        // The window's height is fixed by the test, so this catches lines squeezed below the
        // height they ask for.
        QVERIFY(w->height() >= w->sizeHint().height());
    }

    // The row's tag becomes part of the name, for example "waits-en-light.png".
    const QString name = QStringLiteral("waits-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
    const QImage image = host->grab().toImage();
    QVERIFY(image.save(m_folder + u'/' + name + QStringLiteral(".png")));
    // Drawn at all: the stuck line's capsule is tinted red over the background.
    const auto lines = page->findChildren<VLBusyLine *>();
    // findChildren() lists siblings in the order they were added, so index 3 is the 75-second
    // line. The count and the level check guard that index against changes to the column above.
    QCOMPARE(lines.size(), 6);
    const VLBusyLine *stuck = lines.at(3);
    QCOMPARE(stuck->level(), QStringLiteral("stuck"));
    // Two samples at half height, 4 pixels inside and 4 pixels outside the right edge. In the
    // narrow rows the outer one still falls within the 16-point margin.
    const QColor inside = image.pixelColor(stuck->mapTo(host.get(), QPoint(stuck->width() - 4, stuck->height() / 2)));
    const QColor outside = image.pixelColor(stuck->mapTo(host.get(), QPoint(stuck->width() + 4, stuck->height() / 2)));
    // Compares how much red exceeds blue in each sample instead of naming colours, so the same
    // check serves light and dark rows.
    QVERIFY(inside.red() - inside.blue() > outside.red() - outside.blue());
}

QTEST_MAIN(TestWaitViews)
#include "tst_waitviews.moc"
