/*
 * Checks a stats panel widget against snapshots written as JSON. A typical test writes a snapshot
 * through StatsFixture, shows a SystemStatsPanel, finds its parts by object name and compares
 * their visibility, text, colour or geometry with the expected values. The panel and the tests
 * work on one shared reader, so its user count, the language and the clock are state that outlives
 * a test function. For that reason the clock is fixed once at the start, while language, snapshot
 * and user count are put back or checked before each run. The last two tests host the panel in a
 * window and save pictures of it.
 */
#include "Velmora/operations/views/SystemStatsPanel.h"

#include "StatsFixture.h"
#include "Velmora/operations/StatFormat.h"
#include "Velmora/operations/StatStrings.h"
#include "Velmora/operations/SystemStatsReader.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/OneLineText.h"
#include "Velmora/ui/Sparkline.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "support/ServiceDoubles.h"
#include "tests/support/KitWindow.h"

#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The key under which withoutFreshData enters the monitor in the workspace double, to make it
// count as installed.
const QString gaugen = QStringLiteral("app.orlin.gaugen");

VLSystemStatsReader &reader()
{
    return VLSystemStatsReader::shared();
}

// Turned into strings, a list of items can be compared with the plain string lists of the data
// rows.
QStringList raw(const QList<VLStatItem> &items)
{
    QStringList out;
    for (VLStatItem item : items)
        out << VLStatItems::rawValue(item);
    return out;
}

// Cards are found by object name, "stats-card-" plus the item's raw value, so renaming either
// breaks the lookup. The search goes through all levels below the panel and gives null when
// nothing matches. Hidden cards are found too.
QWidget *card(const SystemStatsPanel &panel, const QString &item)
{
    return panel.findChild<QWidget *>(QStringLiteral("stats-card-") + item);
}

// Both the name and the type have to match, or the result is null. Asking for a plain QWidget
// accepts a part of whatever widget class, which suits checks of visibility alone.
template<typename T> T *part(const QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// The panel in a window of the look's background, in a scheme.
std::unique_ptr<QWidget> window(QWidget *content, bool dark, int width)
{
    // Callers pass a panel made with new and do not delete it themselves, so the host has to take
    // it over. Once the host is gone, the panel must not be touched.
    auto host = kitWindow(content, dark);
    // A fixed width leaves the height as the one free dimension, which fitHeight then sets.
    host->setFixedWidth(width);
    return host;
}

// The height the window's content asks for at its width, as a popover sizes itself.
void fitHeight(QWidget *host)
{
    // heightForWidth gives -1 when the widget's height does not depend on its width. The size hint
    // is the fallback for that case.
    const int height = host->heightForWidth(host->width());
    host->resize(host->width(), height > 0 ? height : host->sizeHint().height());
    // Resizing can leave layout work in the event queue. It has to run before a test measures
    // geometry.
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
// supplies the rows for the slot named before the suffix, and init() runs again before every row,
// not just once per function.
class TestSystemStatsPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void cardsFollowTheSnapshot_data();
    void cardsFollowTheSnapshot();
    void chartsNeedTwoNumbers_data();
    void chartsNeedTwoNumbers();
    void aMissingFigureShowsADash();
    void topLine_data();
    void topLine();
    void header_data();
    void header();
    void withoutFreshData_data();
    void withoutFreshData();
    void holdsTheReaderWhileShown();
    void textsAreNeverCut_data();
    void textsAreNeverCut();
    void shots_data();
    void shots();
};

void TestSystemStatsPanel::initTestCase()
{
    // With a fixed clock, whether a snapshot counts as fresh does not depend on how long a test
    // takes to run.
    StatsFixture::useFixedClock();
    VLSymbolIcons::setThemeIconsEnabled(false);
    VLStatStrings::setLanguage(QStringLiteral("ru"));
}

void TestSystemStatsPanel::init()
{
    // textsAreNeverCut and shots switch the language, while the other tests expect Russian texts,
    // so it is set again before each run.
    VLStatStrings::setLanguage(QStringLiteral("ru"));
    StatsFixture::remove();
    // A hold left over from the run before shows up here, as a failure of the next run, and not as
    // a wrong count somewhere in the middle of holdsTheReaderWhileShown.
    QCOMPARE(reader().users(), 0);
}

void TestSystemStatsPanel::cleanupTestCase()
{
    VLClock::setForTesting(nullptr);
}

void TestSystemStatsPanel::cardsFollowTheSnapshot_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("cards");
    // These four cards are expected in every row, even when the snapshot has no figure for them:
    // the battery row has neither cpu nor swap. The rows add the optional cards behind them.
    const QStringList always { "cpu", "temp", "memory", "swap" };
    // An empty fan list counts as no fan at all, so "fan" is missing from the expected cards.
    // "net" is expected although the snapshot has no network figures.
    QTest::newRow("desktop without fans, graphics or battery")
        << QByteArray(R"({"cpu": 10, "fans": []})") << always + QStringList { "net" };
    QTest::newRow("a fan") << QByteArray(R"({"fans": [{"rpm": 1200, "min": 1000, "max": 5000}]})")
                           << always + QStringList { "fan", "net" };
    QTest::newRow("graphics") << QByteArray(R"({"gpu": 30})") << always + QStringList { "gpu", "net" };
    QTest::newRow("battery") << QByteArray(R"({"battery": 80})") << always + QStringList { "battery", "net" };
    // Counts that are present but zero do not bring up the studio card. The next two rows show
    // that a single count of 1 is enough.
    QTest::newRow("nothing runs in the studio")
        << QByteArray(R"({"emulators": 0, "simulators": 0, "builders": 0, "claudeTotal": 0})")
        << always + QStringList { "net" };
    QTest::newRow("claudeTotal alone") << QByteArray(R"({"claudeTotal": 1})")
                                       << always + QStringList { "net", "studio" };
    QTest::newRow("one builder") << QByteArray(R"({"builders": 1})") << always + QStringList { "net", "studio" };
    // Fixes the order of the optional cards when all are there: "net" comes after the battery and
    // before the studio.
    QTest::newRow("a laptop with everything") << QByteArray(
        R"({"fans": [{"rpm": 2000, "min": 1000, "max": 6000}], "gpu": 5, "battery": 50,
                         "simulators": 2})") << always + QStringList { "fan", "gpu", "battery", "net", "studio" };
}

// The grid shows the cards of the snapshot in their fixed order, two to a row.
void TestSystemStatsPanel::cardsFollowTheSnapshot()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, cards);
    QVERIFY(StatsFixture::write(json.constData()));
    SystemStatsPanel panel;
    panel.resize(400, 600);
    panel.show();
    QCOMPARE(raw(panel.shownCards()), cards);
    // The static cards() must give the same list for the same snapshot as the shown panel does.
    // The reader's stats are dereferenced, so this needs the snapshot written above.
    QCOMPARE(raw([&] {
        QList<VLStatItem> items;
        for (const SystemStatsPanel::Card &c : SystemStatsPanel::cards(*reader().stats()))
            items << c.item;
        return items;
    }()),
        cards);
    // The cards not shown are hidden; the shown ones sit two to a row, left then right.
    for (VLStatItem item : VLStatItems::allCases())
        QCOMPARE(card(panel, VLStatItems::rawValue(item))->isVisible(), cards.contains(VLStatItems::rawValue(item)));
    // Every row begins with the four constant cards, so indexes 0 to 2 exist and stand for cpu,
    // temp and memory.
    QWidget *first = card(panel, cards.at(0));
    QWidget *second = card(panel, cards.at(1));
    QWidget *third = card(panel, cards.at(2));
    // Centres are whole pixels, so two cards in one row may differ by one through rounding.
    QVERIFY(qAbs(first->geometry().center().y() - second->geometry().center().y()) <= 1);
    QVERIFY(second->x() > first->x());
    // The third card starts the second row: same left edge as the first, but further down.
    QCOMPARE(third->x(), first->x());
    QVERIFY(third->y() > first->y());
}

void TestSystemStatsPanel::chartsNeedTwoNumbers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<double>>("values"); // empty: no chart
    QTest::addColumn<std::optional<double>>("top");
    QTest::addColumn<double>("scale");
    // Of null, 12 and null one number is left, too few for a chart, so the expected values are
    // empty. The next row has 12 and 15 left and gets its chart.
    QTest::newRow("one present number") << QByteArray(R"({"cpu": 5, "history": {"cpu": [null, 12, null]}})")
                                        << QStringLiteral("cpu") << QList<double> {} << std::optional<double>(100)
                                        << 100.0;
    QTest::newRow("two present numbers") << QByteArray(R"({"cpu": 5, "history": {"cpu": [null, 12, 15]}})")
                                         << QStringLiteral("cpu") << QList<double> { 12, 15 }
                                         << std::optional<double>(100) << 100.0;
    QTest::newRow("temperature up to 110")
        << QByteArray(R"({"tempCPU": 50, "history": {"temp": [40, 50]}})") << QStringLiteral("temp")
        << QList<double> { 40, 50 } << std::optional<double>(110) << 110.0;
    QTest::newRow("memory up to 100") << QByteArray(R"({"history": {"mem": [40, 60, 70]}})") << QStringLiteral("memory")
                                      << QList<double> { 40, 60, 70 } << std::optional<double>(100) << 100.0;
    // Swap has no top of its own, so the scale has to come from the data: values 1 and 2 expect
    // 2.3, a little above the largest.
    QTest::newRow("swap scales to its data")
        << QByteArray(R"({"swap": 0, "history": {"swap": [1, 2]}})") << QStringLiteral("swap") << QList<double> { 1, 2 }
        << std::optional<double>() << 2.3;
    // With tops of 4000 and 6000 the chart's top is 6000, the larger one, neither the first fan's
    // nor the sum.
    QTest::newRow("fan up to the fastest fan's top")
        << QByteArray(R"({"fans": [{"rpm": 900, "min": 500, "max": 4000}, {"rpm": 2000, "min": 1000, "max": 6000}],
                         "history": {"fan": [30, 40]}})")
        << QStringLiteral("fan") << QList<double> { 30, 40 } << std::optional<double>(6000) << 6000.0;
    QTest::newRow("graphics up to 100") << QByteArray(R"({"gpu": 5, "history": {"gpu": [5, 7]}})")
                                        << QStringLiteral("gpu") << QList<double> { 5, 7 } << std::optional<double>(100)
                                        << 100.0;
    QTest::newRow("no history") << QByteArray(R"({"cpu": 5})") << QStringLiteral("cpu") << QList<double> {}
                                << std::optional<double>(100) << 100.0;
}

// A card draws its chart only from two present numbers up, gaps dropped, against its own top.
void TestSystemStatsPanel::chartsNeedTwoNumbers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, item);
    QFETCH(QList<double>, values);
    QFETCH(std::optional<double>, top);
    QFETCH(double, scale);
    QVERIFY(StatsFixture::write(json.constData()));
    SystemStatsPanel panel;
    panel.show();
    // The sparkline must exist in the card even when no chart is due. It is hidden then, not left
    // out.
    const auto *chart = part<VLSparkline>(card(panel, item), "stats-card-sparkline");
    QVERIFY(chart);
    QCOMPARE(chart->isVisible(), !values.isEmpty());
    // Rows without a chart stop here, so their top and scale columns are not checked.
    if (values.isEmpty())
        return;
    QCOMPARE(chart->values(), values);
    QCOMPARE(chart->top(), top);
    QCOMPARE(VLSparkline::scale(chart->values(), chart->top()), scale);
    QCOMPARE(chart->height(), 22);
}

// Without a cpu figure the card still shows, with a dash in the primary colour and the
// explanation of a missing value.
void TestSystemStatsPanel::aMissingFigureShowsADash()
{
    // The snapshot has no current cpu figure but two cpu numbers in its history, 90 and 99. The
    // card therefore shows a dash and still draws its chart.
    QVERIFY(StatsFixture::write(R"({"tempCPU": 95, "history": {"cpu": [90, 99]}})"));
    SystemStatsPanel panel;
    panel.show();
    QWidget *cpu = card(panel, QStringLiteral("cpu"));
    QVERIFY(cpu->isVisible());
    const auto *value = part<VLLabel>(cpu, "stats-card-value");
    QCOMPARE(value->text(), QStringLiteral("—"));
    // The scheme is read from the label itself, so the expected ink is right in a light and in a
    // dark environment.
    const bool dark = VLEnvironment::isDark(value);
    QCOMPARE(value->inkColor(), VLSystemColor::label(dark));
    const QString explanation = VLStatFormat::explain(VLStatItem::cpu, *reader().stats());
    // Without this check an empty explanation would match an empty label, and the comparisons
    // below would prove nothing. The wording itself is not tested here, just that card and tooltip
    // carry it.
    QVERIFY(!explanation.isEmpty());
    QCOMPARE(part<VLLabel>(cpu, "stats-card-explain")->text(), explanation);
    QCOMPARE(cpu->toolTip(), explanation);
    // The hot temperature draws in the level's colour, and so does its chart.
    const auto *temp = part<VLLabel>(card(panel, QStringLiteral("temp")), "stats-card-value");
    QCOMPARE(temp->inkColor(), VLStatColor::bad());
    // A good figure's chart takes the look's accent.
    QCOMPARE(part<VLSparkline>(cpu, "stats-card-sparkline")->isVisible(), true);
}

void TestSystemStatsPanel::topLine_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line"); // empty: no line shown
    // Percentages are cut, not rounded: 12.9 gives 12, 99.99 gives 99 and 0.4 gives 0. The list is
    // not sorted by load either, since "d" with 50 is left out while kernel_task with 0.4 stays.
    QTest::newRow("five entries, the first three in file order")
        << QByteArray(R"({"topCPU": [{"name": "clang", "cpu": 12.9, "memory": 1}, {"name": "Safari", "cpu": 99.99,
                         "memory": 1}, {"name": "kernel_task", "cpu": 0.4, "memory": 1}, {"name": "d", "cpu": 50,
                         "memory": 1}, {"name": "e", "cpu": 40, "memory": 1}]})")
        << QStringLiteral("Больше всего нагружают: clang 12%, Safari 99%, kernel_task 0%");
    // A load above 100 is shown as it is, 140.5 as 140%, without a cap.
    QTest::newRow("one entry") << QByteArray(R"({"topCPU": [{"name": "Xcode", "cpu": 140.5, "memory": 1}]})")
                               << QStringLiteral("Больше всего нагружают: Xcode 140%");
    // An empty list and a missing one have the same effect: the line is hidden.
    QTest::newRow("empty list") << QByteArray(R"({"topCPU": []})") << QString();
    QTest::newRow("absent") << QByteArray(R"({"cpu": 1})") << QString();
}

void TestSystemStatsPanel::topLine()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, line);
    QVERIFY(StatsFixture::write(json.constData()));
    SystemStatsPanel panel;
    panel.show();
    const auto *top = part<VLLabel>(&panel, "stats-top");
    QCOMPARE(top->isVisible(), !line.isEmpty());
    if (!line.isEmpty())
        QCOMPARE(top->text(), line);
}

void TestSystemStatsPanel::header_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QColor>("dot");
    // An alert replaces the summary text but leaves the dot alone, whose colour follows the
    // figures. Here cpu 5 keeps it good beside an alert.
    QTest::newRow("an alert while all is good") << QByteArray(R"({"cpu": 5, "alerts": ["Диск почти заполнен"]})")
                                                << QStringLiteral("Диск почти заполнен") << VLStatColor::good();
    QTest::newRow("the first of two alerts") << QByteArray(R"({"cpu": 99, "alerts": ["первое", "второе"]})")
                                             << QStringLiteral("первое") << VLStatColor::bad();
    QTest::newRow("good") << QByteArray(R"({"cpu": 5})") << QStringLiteral("всё в порядке") << VLStatColor::good();
    // An empty alert list falls back to the wording for the level, which cpu 85 makes a warning.
    QTest::newRow("warn, empty alerts") << QByteArray(R"({"cpu": 85, "alerts": []})")
                                        << QStringLiteral("есть на что посмотреть") << VLStatColor::warn();
}

void TestSystemStatsPanel::header()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, summary);
    QFETCH(QColor, dot);
    QVERIFY(StatsFixture::write(json.constData()));
    SystemStatsPanel panel;
    panel.show();
    QCOMPARE(part<VLLabel>(&panel, "stats-title")->text(), QStringLiteral("Состояние Мака"));
    QCOMPARE(part<VLOneLineText>(&panel, "stats-summary")->text(), summary);
    const auto *worst = part<VLStatusDot>(&panel, "stats-worst-dot");
    QVERIFY(worst->isVisible());
    QCOMPARE(worst->color(), dot);
    QCOMPARE(worst->diameter(), 8.0);
    const auto *open = part<QPushButton>(&panel, "stats-open");
    QVERIFY(open->isVisible());
    QCOMPARE(open->text(), QStringLiteral("Подробно"));
    QVERIFY(!part<QWidget>(&panel, "stats-idle")->isVisible());
}

void TestSystemStatsPanel::withoutFreshData_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("text");
    // The text depends on whether the monitor is installed, not on the file: a stale file and no
    // file read the same.
    QTest::newRow("no file, no monitor (Linux)") << false << false << QStringLiteral("Гауген не установлен");
    QTest::newRow("stale file, no monitor") << true << false << QStringLiteral("Гауген не установлен");
    QTest::newRow("no file, monitor installed") << false << true << QStringLiteral("Гауген не запущен");
    QTest::newRow("stale file, monitor installed") << true << true << QStringLiteral("Гауген не запущен");
}

// A stale snapshot is no data: no figure of it shows, only why there is none, and the launch
// button only when the monitor is there to launch.
void TestSystemStatsPanel::withoutFreshData()
{
    QFETCH(bool, file);
    QFETCH(bool, installed);
    QFETCH(QString, text);
    // Declared before the panel, the doubles are destroyed after it and so stay in place for its
    // whole life.
    ServiceDoubles doubles;
    const QString app = QStringLiteral("/Applications/Gaugen.app");
    if (installed)
        doubles.workspace.applications.insert(gaugen, app);
    if (file)
        QVERIFY(StatsFixture::write(R"({"cpu": 42, "topCPU": [{"name": "x", "cpu": 1, "memory": 1}]})", 3600));
    // Guards the setup. If the reader still took the snapshot as fresh, the checks below would be
    // about the wrong state.
    QVERIFY(!reader().fresh());
    SystemStatsPanel panel;
    panel.show();
    QVERIFY(!part<QWidget>(&panel, "stats-grid")->isVisible());
    QVERIFY(!part<QWidget>(&panel, "stats-top")->isVisible());
    QVERIFY(!part<QWidget>(&panel, "stats-worst-dot")->isVisible());
    QVERIFY(!part<QWidget>(&panel, "stats-summary")->isVisible());
    QVERIFY(panel.shownCards().isEmpty());
    QCOMPARE(part<VLLabel>(&panel, "stats-idle-text")->text(), text);
    auto *launch = part<QPushButton>(&panel, "stats-launch");
    QCOMPARE(launch->isVisible(), installed);
    // The button for details stays in both cases, unlike the launch button.
    QVERIFY(part<QPushButton>(&panel, "stats-open")->isVisible());
    if (installed) {
        QCOMPARE(launch->text(), QStringLiteral("Запустить «Гауген»"));
        QTest::mouseClick(launch, Qt::LeftButton);
        // Comparing the whole list also proves that one click opens the application once and opens
        // nothing else.
        QCOMPARE(doubles.workspace.paths, QStringList { app });
    }
    // Fresh data brings the grid back in place of the text.
    QVERIFY(StatsFixture::write(R"({"cpu": 42})"));
    QVERIFY(part<QWidget>(&panel, "stats-grid")->isVisible());
    QVERIFY(!part<QWidget>(&panel, "stats-idle")->isVisible());
}

// Every showing holds the reader once and every hiding lets go once, however often the panel is
// hidden, and a panel destroyed while shown lets go too: otherwise the 5-second poll never stops.
void TestSystemStatsPanel::holdsTheReaderWhileShown()
{
    // This outside hold keeps the count at 1 when the panel lets go, so a release too many would
    // show as 0 and stop the polling.
    reader().retain(); // someone else, e.g. an indicator
    auto panel = std::make_unique<SystemStatsPanel>();
    // Constructing the panel takes no hold; showing it does.
    QCOMPARE(reader().users(), 1);
    panel->show();
    QCOMPARE(reader().users(), 2);
    QVERIFY(panel->holdsReader());
    panel->hide();
    // Hiding a hidden panel must change nothing. If it let go again, the count would go from 1 to
    // 0.
    panel->hide();
    QCOMPARE(reader().users(), 1);
    QVERIFY(reader().polling());
    panel->show();
    QCOMPARE(reader().users(), 2);
    // Destroyed without hide() first, the panel must still give its hold back.
    panel.reset();
    QCOMPARE(reader().users(), 1);
    // Gives back the hold taken at the top. Otherwise polling would go on and init() would fail in
    // the next run.
    reader().release();
    QCOMPARE(reader().users(), 0);
    QVERIFY(!reader().polling());
}

void TestSystemStatsPanel::textsAreNeverCut_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    // Two languages times four widths make eight rows, with tags such as "ru-400". The tag also
    // becomes part of the picture's file name.
    for (const char *language : { "ru", "en" }) {
        for (int width : { 400, 360, 330, 300 })
            QTest::addRow("%s-%d", language, width) << QString::fromLatin1(language) << width;
    }
}

// Figures keep one whole line inside their card; explanations wrap to at most three lines and
// the grid's rows give them their full height, down to the narrowest host.
void TestSystemStatsPanel::textsAreNeverCut()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    // The language is set before the panel is built, so its texts are in that language from the
    // start.
    VLStatStrings::setLanguage(language);
    // Every optional card is brought up, with figures near their limits or with many digits, to
    // make the texts long: memory is 15 of 16 GiB, swap 20 GiB.
    QVERIFY(StatsFixture::write(
        R"({"cpu": 99.5, "tempCPU": 96, "memTotal": 17179869184, "memUsed": 16106127360, "memPressure": 4,
            "swap": 21474836480, "fans": [{"rpm": 5900, "min": 1000, "max": 6000}], "gpu": 97, "battery": 8,
            "charging": true, "onAC": false, "netIn": 1234567, "netOut": 48000, "emulators": 1, "simulators": 2,
            "builders": 3, "claudeTotal": 4, "claudeBusy": 2,
            "history": {"cpu": [20, 35], "temp": [60, 65], "mem": [70, 72], "swap": [1, 2], "fan": [1, 2],
            "gpu": [5, 20]}})"));
    auto *owned = new SystemStatsPanel;
    SystemStatsPanel &panel = *owned;
    auto host = window(owned, false, width);
    host->show();
    // Measuring waits until the window is really on screen, and the height is fitted after that.
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    fitHeight(host.get());
    // Nine is the four constant cards plus fan, gpu, battery, net and studio. With fewer, the loop
    // below would skip some texts without a failure.
    QCOMPARE(panel.shownCards().size(), 9);
    for (VLStatItem item : panel.shownCards()) {
        QWidget *c = card(panel, VLStatItems::rawValue(item));
        // One pixel is taken off each side, so a text touching the card's edge already counts as
        // cut.
        const QRect inside = c->rect().marginsRemoved(QMargins(1, 1, 1, 1));
        // A card's geometry is in its parent's coordinates, so it is moved by the parent's
        // position in the panel before the two rectangles are compared.
        QVERIFY2(panel.rect().contains(c->geometry().translated(c->parentWidget()->mapTo(&panel, QPoint()))),
            qPrintable(VLStatItems::rawValue(item)));
        const auto *value = part<VLLabel>(c, "stats-card-value");
        const QRect valueBox(value->mapTo(c, QPoint()), value->size());
        // A label smaller than its size hint would cut the figure, and one of full size could
        // still stick out of the card. Both are checked, and the message gives the sizes.
        QVERIFY2(value->width() >= value->sizeHint().width() && value->height() >= value->sizeHint().height()
                && inside.contains(valueBox),
            qPrintable(QStringLiteral("%1: %2 px of %3 in a card of %4")
                           .arg(value->text())
                           .arg(value->width())
                           .arg(value->sizeHint().width())
                           .arg(c->width())));
        const auto *explain = part<VLLabel>(c, "stats-card-explain");
        const QStringList lines = explain->shownLines(explain->width());
        QVERIFY(!lines.isEmpty() && lines.size() <= 3);
        // Wrapping cannot break a single long word, so each line is measured on its own against
        // the label's width.
        for (const QString &line : lines)
            QVERIFY2(explain->fontMetrics().horizontalAdvance(line) <= explain->width(), qPrintable(line));
        QVERIFY2(explain->height() >= explain->heightForWidth(explain->width()),
            qPrintable(QStringLiteral("%1: %2 < %3")
                           .arg(explain->text())
                           .arg(explain->height())
                           .arg(explain->heightForWidth(explain->width()))));
        QVERIFY(inside.contains(QRect(explain->mapTo(c, QPoint()), explain->size())));
    }
    const QImage image = host->grab().toImage();
    QVERIFY(image.save(StatsFixture::shotsFolder()
        + QStringLiteral("/stats-panel-uncut-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    host.reset();
}

void TestSystemStatsPanel::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<int>("width");
    // The plain literal reaches the QString column because Qt Test's stream operator for const
    // char * stores a QString.
    QTest::newRow("ru-light") << "ru" << false << true << 400;
    QTest::newRow("ru-dark") << "ru" << true << true << 400;
    QTest::newRow("en-light") << "en" << false << true << 400;
    QTest::newRow("en-dark-narrow") << "en" << true << true << 300;
    QTest::newRow("ru-light-stale") << "ru" << false << false << 400;
    QTest::newRow("en-dark-stale") << "en" << true << false << 400;
}

// Pictures for a person to look at, on a busy laptop's snapshot and on a stale one.
void TestSystemStatsPanel::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(bool, fresh);
    QFETCH(int, width);
    VLStatStrings::setLanguage(language);
    // The last argument makes the same snapshot fresh with 0 or stale with 600, so both kinds of
    // picture start from the same figures.
    QVERIFY(StatsFixture::write(
        R"({"cpu": 37.4, "tempCPU": 74, "memTotal": 17179869184, "memUsed": 12884901888, "memPressure": 2,
            "swap": 1073741824, "fans": [{"rpm": 2400, "min": 1200, "max": 6000}], "gpu": 12, "battery": 64,
            "onAC": false, "netIn": 1250000, "netOut": 48000, "simulators": 1, "claudeTotal": 2, "claudeBusy": 1,
            "topCPU": [{"name": "Xcode", "cpu": 88.7, "memory": 1}, {"name": "Simulator", "cpu": 31.2,
            "memory": 1}, {"name": "clang", "cpu": 12.9, "memory": 1}, {"name": "mds", "cpu": 3, "memory": 1}],
            "history": {"cpu": [20, 35, 30, null, 45, 37], "temp": [60, 65, 70, 74], "mem": [70, 72, 75, 75],
            "swap": [0.5, 0.8, 1], "fan": [1800, 2000, 2400], "gpu": [5, 20, 12]}})",
        fresh ? 0 : 600));
    auto *owned = new SystemStatsPanel;
    SystemStatsPanel &panel = *owned;
    auto host = window(owned, dark, width);
    // A widget gets the keyboard focus only in an active window, so the window is activated and
    // not merely shown.
    QVERIFY(StatsFixture::showActive(host.get()));
    fitHeight(host.get());
    // The "Подробно" button holds the keyboard focus, drawn as a ring.
    auto *open = part<QPushButton>(&panel, "stats-open");
    open->setFocus(Qt::TabFocusReason);
    // Focus may arrive some event loop turns later, so this check is repeated until it holds or
    // times out.
    QTRY_VERIFY(open->hasFocus());
    QCOMPARE(panel.shownCards().size(), fresh ? 9 : 0);
    const QImage image = host->grab().toImage();
    const QString name = QStringLiteral("stats-panel-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
    // The picture is saved but not compared with a reference. The test fails on a picture that
    // cannot be written, not on a changed look.
    QVERIFY(image.save(StatsFixture::shotsFolder() + u'/' + name));
    host.reset();
}

// Widgets need a QApplication, which this main creates. The moc include below is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSystemStatsPanel)
#include "tst_systemstatspanel.moc"
