/*
 * Builds menu panels and their parts from small models, then clicks, types, scrolls and measures
 * what is drawn. A panel is given a function that builds its model, and calls it when shown, on
 * reload(), after a switch is flipped and about once a second; the model goes into the panel's
 * store, and the host view draws from there. Tests therefore change a captured variable and look
 * at the next build. A panel gets its anchor before show(), and sizes, focus and rebuilt rows that
 * settle later are awaited with the QTRY macros. Some tests also save pictures for a person to
 * look at.
 */
#include "Velmora/menubar/MenuPanel.h"

#include "Velmora/core/Quit.h"
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/menubar/MenuEntryViews.h"
#include "Velmora/menubar/MenuPanelView.h"
#include "Velmora/menubar/MenuTiles.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/menubar/Window.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/Sparkline.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/TestHome.h"

#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

using E = VLMenuEntry;

// Makes an action row with the callback as second argument, as most of these tests need one.
// Without an id the row's title serves as its id.
E row(const QString &title, std::function<void()> run = {}, bool enabled = true, bool keepOpen = false,
    const std::optional<QString> &cmdKey = std::nullopt, const std::optional<QString> &id = std::nullopt)
{
    return E::action(title, id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, enabled, keepOpen, cmdKey,
        std::nullopt, std::move(run));
}

// Titles run from "Row 1", so a search for "row 1" among 17 rows finds 9 of them.
VLMenuEntries manyRows(int n)
{
    VLMenuEntries out;
    for (int i = 1; i <= n; ++i)
        out.push_back(row(QStringLiteral("Row %1").arg(i)));
    return out;
}

// A model holding every kind of entry, as an app would build it.
VLMenuModel everyKind(bool russian)
{
    // Takes both texts at each place of use, so that the two languages build the same entries in
    // the same order. The literals are UTF-8, which the Cyrillic ones need to be read as.
    const auto tr
        = [russian](const char *en, const char *ru) { return russian ? QString::fromUtf8(ru) : QString::fromUtf8(en); };
    VLMenuChart chart;
    chart.id = QStringLiteral("cpu");
    // 500 values are more than a chart draws, so the picture shows a thinned series. They stay
    // between 5 and 61: 30 plus or minus 25, and a ripple of 0 to 6. The 30.0 keeps the division
    // from falling to whole steps.
    for (int i = 0; i < 500; ++i)
        chart.values << 30 + 25 * std::sin(i / 30.0) + (i % 7);
    chart.tone = VLMenuTone::green;
    chart.left = tr("10 min ago", "10 мин назад");
    chart.right = tr("now", "сейчас");
    chart.caption
        = tr("Processor load, averaged over the last ten minutes", "Загрузка процессора за последние десять минут");
    VLMenuChart empty;
    empty.id = QStringLiteral("net");
    // One value is too few for a line, so this chart shows its caption inside the box instead.
    empty.values = { 4 };
    empty.caption = tr("Collecting network readings…", "Собираем данные о сети…");

    // The rows behind the "devices" submenu. Their titles start like "Send files…" in both
    // languages, so the search in pictures() finds rows at the top level and inside the submenu.
    VLMenuEntries nested {
        E::info(tr("Two devices nearby", "Рядом два устройства"), std::nullopt, QStringLiteral("wave.3.right")),
        row(tr("Send to iPhone", "Отправить на iPhone")),
        E::action(tr("Send to iPad", "Отправить на iPad"), std::nullopt, QStringLiteral("paperplane"),
            QStringLiteral("new"), VLMenuTone::purple),
    };
    // Other tests look entries up by the English titles and the ids given here, and count the info
    // lines with and without a tone. Changing one of these means changing
    // entryViewsFollowTheirRows() and pictures() too.
    VLMenuEntries entries {
        E::header(tr("AirDrop", "AirDrop")),
        E::info(tr("Everyone can see this Mac", "Этот Mac видят все"), VLMenuTone::green),
        E::info(tr("Wi-Fi is on, Bluetooth is on, the firewall lets AirDrop through and Focus is off",
                    "Wi-Fi включён, Bluetooth включён, брандмауэр пропускает AirDrop, фокусирование выключено"),
            std::nullopt, QStringLiteral("checkmark.seal.fill"), true),
        E::action(tr("Send files…", "Отправить файлы…"), QStringLiteral("send"), QStringLiteral("paperplane"),
            std::nullopt, std::nullopt, std::nullopt, true, false, QStringLiteral("o"),
            tr("Pick files", "Выбрать файлы")),
        E::action(tr("Diagnostics", "Диагностика"), QStringLiteral("diag"), QStringLiteral("stethoscope"),
            QStringLiteral("2"), VLMenuTone::red),
        E::action(tr("History", "История"), QStringLiteral("history"), QStringLiteral("clock"), std::nullopt,
            std::nullopt, tr("12 files", "12 файлов")),
        E::action(tr("Open the other app", "Открыть другое приложение"), QStringLiteral("open.icon:app.orlin.hestor")),
        E::action(tr("Not available now", "Сейчас недоступно"), std::nullopt, QStringLiteral("no.such.symbol"),
            std::nullopt, std::nullopt, std::nullopt, false),
        E::toggle(VLMenuToggle(
            tr("Open at login", "Открывать при входе"), std::nullopt, QStringLiteral("gearshape.2.fill"),
            [] { return true; }, [](bool) {})),
        E::submenu(VLMenuSub(tr("Devices", "Устройства"), QStringLiteral("devices"), QStringLiteral("macwindow"),
            QStringLiteral("3"), VLMenuTone::blue, nested)),
        E::separator(),
        E::header(tr("Suite", "Программы")),
        E::tiles({ VLMenuRow(QStringLiteral("Hestor"), QStringLiteral("app.orlin.hestor")),
            VLMenuRow(QStringLiteral("Vintry"), QStringLiteral("app.quartle.vintry"), std::nullopt, QStringLiteral("3"),
                VLMenuTone::orange, QStringLiteral("42%")),
            VLMenuRow(QStringLiteral("Pellum with a very long title"), QStringLiteral("app.orlin.pellum")),
            VLMenuRow(QStringLiteral("Tunnet"), QStringLiteral("app.orlin.tunnet.mac")),
            VLMenuRow(QStringLiteral("Brinna"), QStringLiteral("app.nimbrel.brinna"), std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, false) }),
        E::chart(chart),
        E::chart(empty),
        E::separator(),
        E::action(tr("Quit", "Выйти"), QStringLiteral("quit"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            true, false, QStringLiteral("q")),
    };
    // The last flag asks for the search field, since the model has too few rows to get one by
    // their number.
    return VLMenuModel(entries, true, true);
}

// Finds the named widgets under root that are not hidden. findChildren() returns hidden ones as
// well, which would spoil the counts. isVisibleTo() asks whether a widget would show if root did,
// so the answer does not depend on root being on screen yet.
template<typename T> QList<T *> visible(QWidget *root, const QString &name)
{
    QList<T *> out;
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisibleTo(root))
            out << w;
    }
    return out;
}

} // namespace

// Each test starts with a new home and a new anchor from init() and leaves none behind, since the
// look and the language are shared by the whole process.
class TestMenuPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictures_data();
    void pictures();
    void entryViewsFollowTheirRows();
    void tilesFillLinesOfThree_data();
    void tilesFillLinesOfThree();
    void chartsDrawAtMost160Points();
    void sparklineGeometry();
    void sparklinePoints_data();
    void sparklinePoints();
    void sparklineScale_data();
    void sparklineScale();
    void searchFieldFor17RowsAndFiltering();
    void submenuFoldsOpenAndGrowsTheWindow();
    void toggleSetsThenRebuilds();
    void toggleRowIsASwitchAtTheTrailingEdge_data();
    void toggleRowIsASwitchAtTheTrailingEdge();
    void infoDotsTakeTheRowsScheme_data();
    void infoDotsTakeTheRowsScheme();
    void cutInfoLineShowsItsWholeText_data();
    void cutInfoLineShowsItsWholeText();
    void escapeClearsTheSearchThenCloses();
    void commandKeyRunsOnlyAnEnabledRow();
    void unclaimedCommandKeyStillQuits();
    void keepOpenRowLeavesThePanelOpen();
    void scrollOffsetSurvivesTheRebuild();
    void placementKeepsSixPointsInside_data();
    void placementKeepsSixPointsInside();
    void tallMenuIsClippedToTheScreen();
    void lookButtonClosesThePanel();
    void cornersAreSmooth_data();
    void cornersAreSmooth();

private:
    // Made first and dropped last, so that the anchor and the reset in cleanup() still find it in
    // place.
    std::unique_ptr<TestHome> m_home;
    // The status item the panels are placed under. Panels are locals of their tests, so they are
    // gone before cleanup() drops it.
    std::unique_ptr<VLStatusBarItem> m_anchor;
    // The folder for the saved pictures, set once in initTestCase() and just read afterwards.
    QString m_shots;
};

void TestMenuPanel::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    // The temporary folder is used when the build sets no folder of its own.
    m_shots = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
}

// Runs before each test and also before each row of a table, so no row sees what an earlier one
// did to the home or the anchor.
void TestMenuPanel::init()
{
    m_home = std::make_unique<TestHome>();
    m_anchor = std::make_unique<VLStatusBarItem>();
    // The pointer belongs to the whole session and the clicks of the test before may have moved
    // it, so each test puts it back in one place.
    QCursor::setPos(QPoint(400, 10));
}

// Goes in the reverse order of init(), with the reset in between. Tests such as pictures() set the
// language and leave it set, while later ones expect English texts like "Nothing found".
void TestMenuPanel::cleanup()
{
    m_anchor.reset();
    VL::resetForTesting();
    m_home.reset();
}

// Each language in each colour scheme. The toggle row test uses the same table, so a new row here
// adds runs there.
void TestMenuPanel::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en light") << QStringLiteral("en") << false;
    QTest::newRow("en dark") << QStringLiteral("en") << true;
    QTest::newRow("ru light") << QStringLiteral("ru") << false;
    QTest::newRow("ru dark") << QStringLiteral("ru") << true;
}

// Every entry kind in the panel's content, 332 wide, for a person to look at.
void TestMenuPanel::pictures()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    // Set before any view is made, for the texts the views bring themselves; the entries' own
    // texts follow the flag given to everyKind() below. Both must name the same language.
    VL::setLanguage(language);
    const VLMenuModel model = everyKind(language == QStringLiteral("ru"));
    const QString path = m_shots + QStringLiteral("/menu-panel-%1-%2.png").arg(language, dark ? "dark" : "light");
    QVERIFY(VLMenuPanel::snapshot(model, dark, path));
    // Read back from the file, so that the checks also cover the writing of the picture.
    const QImage image(path);
    // Divided by the pixel ratio to compare logical widths: 664 pixels at a ratio of 2 also make
    // 332.
    QCOMPARE(image.width() / image.devicePixelRatio(), 332.0);
    // A lower bound alone, because the exact height changes with the fonts and the language.
    QVERIFY(image.height() > 400);

    // The same content with the submenu open and a search typed, from the live panel.
    VLMenuPanel panel([&model] { return model; });
    panel.setAnchor(m_anchor.get());
    // The open submenus live in the store and not in the views, so one can be opened before the
    // panel is first shown.
    panel.store()->insertOpenSub(QStringLiteral("devices"));
    panel.show();
    VLEnvironment::setColorScheme(panel.host(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    // Gives the new colours and the layout time to arrive before the picture is taken.
    QTest::qWait(50);
    QVERIFY(panel.host()->grab().save(
        m_shots + QStringLiteral("/menu-panel-open-%1-%2.png").arg(language, dark ? "dark" : "light")));
    // Typed in capitals, so the match depends on case folding, for Cyrillic as well. The word must
    // be in the model's language to find anything.
    panel.store()->setQuery(language == QStringLiteral("ru") ? QStringLiteral("ОТПРАВ") : QStringLiteral("SEND"));
    QTest::qWait(50);
    QVERIFY(panel.host()->grab().save(
        m_shots + QStringLiteral("/menu-panel-search-%1-%2.png").arg(language, dark ? "dark" : "light")));
    panel.close();
}

void TestMenuPanel::entryViewsFollowTheirRows()
{
    // A view and a store are enough here; without a panel nothing rebuilds the model in the
    // background, and the widgets found below stay in place.
    VLMenuStore store;
    store.setModel(everyKind(false));
    VLMenuPanelView view(&store, false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Not scrolling, the rows area is exactly as high as its rows: nothing is cut off.
    QTRY_COMPARE(view.scroller()->height(), view.rows()->height());
    // Taken once, for the first model. The list must not be used after the store gets another
    // model near the end, as its widgets belong to the old rows.
    QList<VLMenuButton *> buttons = view.findChildren<VLMenuButton *>(QStringLiteral("vl-menu-button"));
    // Returns null for a title that is not there, which the check of the closed submenu relies on.
    // The other callers use the result at once, so they need titles that exist.
    const auto byTitle = [&buttons](const QString &title) -> VLMenuButton * {
        for (VLMenuButton *b : buttons) {
            if (b->fields().title == title)
                return b;
        }
        return nullptr;
    };
    // A hint with a command key gives the tooltip; no hint, no tooltip, whatever the key.
    QCOMPARE(byTitle(QStringLiteral("Send files…"))->toolTip(), QStringLiteral("Pick files (⌘O)"));
    QCOMPARE(byTitle(QStringLiteral("Quit"))->toolTip(), QString());
    // An id naming a suite app gives its icon; an unknown symbol draws the placeholder; no symbol
    // draws none.
    QCOMPARE(byTitle(QStringLiteral("Open the other app"))->shownSymbol(), QStringLiteral("terminal"));
    QCOMPARE(byTitle(QStringLiteral("Not available now"))->shownSymbol(), QStringLiteral("macwindow"));
    QCOMPARE(byTitle(QStringLiteral("Quit"))->shownSymbol(), QString());
    // A disabled row becomes a disabled widget, so Qt itself keeps clicks away from it.
    QVERIFY(!byTitle(QStringLiteral("Not available now"))->isEnabled());

    // An info line with a tone shows the dot, not a symbol.
    QCOMPARE(visible<VLStatusDot>(&view, QStringLiteral("vl-menu-info-dot")).size(), 1);
    // Of the two info lines at the top level one has a tone and the other a symbol, which gives
    // one of each. The third info line is inside the closed submenu and must not be counted.
    QCOMPARE(visible<VLMenuSymbolView>(&view, QStringLiteral("vl-menu-info-symbol")).size(), 1);
    // A closed submenu shows its fold mark and no nested rows.
    VLMenuButton *devices = view.findChild<VLMenuButton *>(QStringLiteral("vl-menu-submenu"));
    QCOMPARE(devices->fields().chevron, QStringLiteral("chevron.down"));
    // The list includes hidden widgets, so null means that nested rows are not even built while
    // their submenu is closed.
    QVERIFY(!byTitle(QStringLiteral("Send to iPhone")));
    // The look button's texts follow the suite's language.
    QVERIFY(view.lookButton()->isVisibleTo(&view));
    QCOMPARE(view.lookButton()->text(), QStringLiteral("Appearance…"));
    VL::setLanguage(QStringLiteral("ru"));
    // Made after the language has changed, because that is what is tested: a button built now
    // takes the new text. The one already in the view is not looked at again.
    VLMenuLookButton russian({});
    QCOMPARE(russian.text(), QStringLiteral("Вид…"));

    // Without the look button neither the divider nor the button shows.
    store.setModel(VLMenuModel(manyRows(2), false, false));
    // Checked without waiting: the view must follow the store's new model at once.
    QVERIFY(!view.lookButton()->isVisibleTo(&view));
    QVERIFY(visible<VLMenuDivider>(&view, QStringLiteral("vl-menu-divider")).isEmpty());
}

// Columns are the number of tiles up to three, and lines follow from that: 5 tiles make one line
// of three and one of two.
void TestMenuPanel::tilesFillLinesOfThree_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("lines");
    QTest::newRow("1") << 1 << 1 << 1;
    QTest::newRow("2") << 2 << 2 << 1;
    QTest::newRow("3") << 3 << 3 << 1;
    QTest::newRow("5") << 5 << 3 << 2;
}

void TestMenuPanel::tilesFillLinesOfThree()
{
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, lines);
    QList<VLMenuRow> rows;
    for (int i = 0; i < count; ++i)
        rows << VLMenuRow(QStringLiteral("Tile %1").arg(i));
    QList<QString> clicked;
    // The tiles have no ids, so the id recorded here is the title, "Tile 0" and so on.
    VLMenuTiles tiles(rows, [&clicked](const VLMenuRow &r) { clicked << r.id; });
    // The width the tiles get in the panel: 332 less a margin of 8 on each side.
    tiles.setFixedWidth(316);
    tiles.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tiles));
    auto *grid = qobject_cast<QGridLayout *>(tiles.layout());
    QCOMPARE(grid->columnCount(), columns);
    QCOMPARE(grid->rowCount(), lines);
    const QList<VLMenuTile *> shown = tiles.findChildren<VLMenuTile *>();
    QCOMPARE(shown.size(), count);
    // Tiles of one line share the width; the last line starts in the first column.
    QCOMPARE(shown.first()->width(), shown.last()->width());
    // Of 5 tiles the last is the second on its line, so it must stand right under the second tile
    // of the first line. Smaller counts have a single line, and the value is compared with itself.
    QCOMPARE(shown.last()->x(), count == 5 ? shown[1]->x() : shown.last()->x());
    // A tile without a symbol shows the placeholder, whereas a plain row without one shows no
    // icon.
    QCOMPARE(shown.first()->shownSymbol(), QStringLiteral("macwindow"));
    QTest::mouseClick(shown.last(), Qt::LeftButton);
    // Comparing the whole list shows that one click reports one tile, and that it is the clicked
    // one.
    QCOMPARE(clicked, QList<QString> { QStringLiteral("Tile %1").arg(count - 1) });
}

// The same chart is changed step by step between the views, so later parts inherit what earlier
// ones set. Each view is checked before the next change.
void TestMenuPanel::chartsDrawAtMost160Points()
{
    VLMenuChart chart;
    for (int i = 0; i < 500; ++i)
        chart.values << i;
    VLMenuChartView big(chart);
    QVERIFY(big.sparkline());
    // 500 values are brought down to the most a chart draws.
    QCOMPARE(big.sparkline()->values().size(), 160);
    chart.values.resize(100);
    VLMenuChartView hundred(chart);
    // 100 values are under that limit and are drawn one for one, not stretched to 160.
    QCOMPARE(hundred.sparkline()->values().size(), 100);

    // One value: the caption (or "…") in the box, not repeated under it.
    chart.values = { 1 };
    VLMenuChartView one(chart);
    // A line needs two points, so no sparkline is made at all for a single value, and callers get
    // null.
    QVERIFY(!one.sparkline());
    QCOMPARE(one.findChild<VLLabel *>(QStringLiteral("vl-menu-chart-empty"))->text(), QStringLiteral("…"));
    chart.caption = QStringLiteral("waiting");
    VLMenuChartView captioned(chart);
    QCOMPARE(captioned.findChild<VLLabel *>(QStringLiteral("vl-menu-chart-empty"))->text(), QStringLiteral("waiting"));
    QVERIFY(!captioned.findChild<VLLabel *>(QStringLiteral("vl-menu-chart-caption")));
    // Only the right label: the left one is empty.
    chart.values = { 1, 2 };
    chart.right = QStringLiteral("now");
    VLMenuChartView right(chart);
    // The left label exists although it has no text, so the right one keeps its place at the far
    // end.
    QCOMPARE(right.findChild<VLLabel *>(QStringLiteral("vl-menu-chart-left"))->text(), QString());
    QCOMPARE(right.findChild<VLLabel *>(QStringLiteral("vl-menu-chart-right"))->text(), QStringLiteral("now"));
    // The caption is still "waiting" from above. With two values the box holds the line, so the
    // caption moves under it.
    QVERIFY(right.findChild<VLLabel *>(QStringLiteral("vl-menu-chart-caption")));
}

void TestMenuPanel::sparklineGeometry()
{
    const QSizeF size(100, 40);
    // No top: 1.15 × the largest value; negative values sit on the bottom edge.
    const QList<QPointF> points = VLSparkline::points({ 0, 11.5, -3 }, std::nullopt, size);
    // One point for each value, spread evenly over the width: 0, 50 and 100 for three values.
    QCOMPARE(points.size(), 3);
    QCOMPARE(points[0], QPointF(0, 40));
    QCOMPARE(points[1].x(), 50.0);
    // The scale is 11.5 × 1.15 = 13.225, so the largest value reaches 1 / 1.15 of the height, and
    // y counts down from the top: about 5.2.
    QCOMPARE(points[1].y(), 40 - 40 / 1.15);
    QCOMPARE(points[2], QPointF(100, 40));
    // A top below the values clamps them to the top edge; one value sits at x 0.
    QCOMPARE(VLSparkline::points({ 5 }, 2.0, size), QList<QPointF> { QPointF(0, 0) });
    // No values count as a largest value of 1, which gives 1.15 and not zero.
    QCOMPARE(VLSparkline::scale({}, std::nullopt), 1.15);
    // 0 × 1.15 would be a division by zero later on, so the scale does not go below 0.001.
    QCOMPARE(VLSparkline::scale({ 0, 0 }, std::nullopt), 0.001);
    QCOMPARE(VLSparkline::scale({ 1 }, 0.0), 0.001);
    // The filled shape is the line closed along the bottom edge, so its box must reach the frame's
    // bottom right corner and start at x 0.
    const QPainterPath area = VLSparkline::area(points, size);
    QCOMPARE(area.boundingRect().bottomRight(), QPointF(100, 40));
    QCOMPARE(area.boundingRect().left(), 0.0);
}

void TestMenuPanel::sparklinePoints_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The frame's width and height, written here once more; they must stay equal to the 90 × 30
    // used in sparklinePoints().
    const double w = 90;
    const double h = 30;
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<std::optional<double>>("top");
    QTest::addColumn<QList<QPointF>>("expected");
    // With a top of 100 the value 50 lies halfway, at y 15, and 100 at y 0. 150 would be above the
    // frame and is held at y 0.
    QTest::newRow("over the top sits on the top edge")
        << QList<double> { 0, 50, 100, 150 } << std::optional<double>(100)
        << QList<QPointF> { { 0, h }, { w / 3, h / 2 }, { 2 * w / 3, 0 }, { w, 0 } };
    QTest::newRow("no top scales to 1.15 of the largest") << QList<double> { 2,
        4 } << std::optional<double>() << QList<QPointF> { { 0, h - h * 2 / 4.6 }, { w, h - h * 4 / 4.6 } };
    QTest::newRow("all zero stays on the bottom edge")
        << QList<double> { 0, 0, 0 } << std::optional<double>() << QList<QPointF> { { 0, h }, { w / 2, h }, { w, h } };
    // A single value has no neighbour to set a step from, since the step divides by the count less
    // one; it is put at x 0. 3 of 6 is half the height.
    QTest::newRow("one value at x 0") << QList<double> { 3 } << std::optional<double>(6)
                                      << QList<QPointF> { { 0, h / 2 } };
    QTest::newRow("no values") << QList<double> {} << std::optional<double>() << QList<QPointF> {};
    QTest::newRow("negative on the bottom edge")
        << QList<double> { -5, 10 } << std::optional<double>(10) << QList<QPointF> { { 0, h }, { w, 0 } };
    // Comparisons with a value that is not a number are false, so an ordinary clamp could let it
    // through into the path. It must end up on the bottom edge like a zero.
    QTest::newRow("not a number on the bottom edge")
        << QList<double> { nan, 5 } << std::optional<double>(10) << QList<QPointF> { { 0, h }, { w, h / 2 } };
    // Such a top is replaced by the least scale, so 0.0005 lies at 0.0005 / 0.001, half the
    // height.
    QTest::newRow("a top that is not a number divides by 0.001") << QList<double> { 0, 0.0005,
        nan } << std::optional<double>(nan) << QList<QPointF> { { 0, h }, { w / 2, h / 2 }, { w, h } };
    QTest::newRow("zero top divides by 0.001")
        << QList<double> { 0.0005 } << std::optional<double>(0) << QList<QPointF> { { 0, h / 2 } };
}

// Where each value of a series lands in a 90 × 30 frame.
void TestMenuPanel::sparklinePoints()
{
    QFETCH(QList<double>, values);
    QFETCH(std::optional<double>, top);
    QFETCH(QList<QPointF>, expected);
    const QList<QPointF> points = VLSparkline::points(values, top, QSizeF(90, 30));
    // Checked first because the loop below uses one index for both lists.
    QCOMPARE(points.size(), expected.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        // The places come from divisions such as 30 × 2 / 4.6, so they are compared within a tiny
        // margin. The message names the point that is off.
        QVERIFY2(qAbs(points[i].x() - expected[i].x()) < 1e-9 && qAbs(points[i].y() - expected[i].y()) < 1e-9,
            qPrintable(QStringLiteral("point %1 at (%2, %3)").arg(i).arg(points[i].x()).arg(points[i].y())));
    }
    // The line runs through every point, and no values draw no line at all.
    QCOMPARE(VLSparkline::line(points).elementCount(), points.size());
}

void TestMenuPanel::sparklineScale_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<std::optional<double>>("top");
    QTest::addColumn<double>("scale");
    // A given top is taken as it is, without the factor of 1.15 and even when a value is far above
    // it.
    QTest::newRow("top given") << QList<double> { 500 } << std::optional<double>(110) << 110.0;
    // The largest value counts, wherever it stands: 10 × 1.15 = 11.5.
    QTest::newRow("largest value") << QList<double> { 3, 10, 1 } << std::optional<double>() << 11.5;
    QTest::newRow("not a number top") << QList<double> { 1 } << std::optional<double>(nan) << 0.001;
    QTest::newRow("negative top") << QList<double> { 1 } << std::optional<double>(-4) << 0.001;
    // The largest value is -1, which cannot serve as a scale, so the least one is used here too.
    QTest::newRow("all negative") << QList<double> { -2, -1 } << std::optional<double>() << 0.001;
}

void TestMenuPanel::sparklineScale()
{
    QFETCH(QList<double>, values);
    QFETCH(std::optional<double>, top);
    QFETCH(double, scale);
    QCOMPARE(VLSparkline::scale(values, top), scale);
}

void TestMenuPanel::cornersAreSmooth_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The window's rounded corners have a smooth edge: partly covered pixels along the curve, nothing
// outside it.
void TestMenuPanel::cornersAreSmooth()
{
    QFETCH(bool, dark);
    VLMenuPanel panel([] { return VLMenuModel(manyRows(4), true, false); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QWidget *window = panel.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    VLEnvironment::setColorScheme(panel.host(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    // Grabbed from the window and not from the host inside it, since the see-through corners are
    // what is checked.
    const QImage image = window->grab().toImage();
    QVERIFY(image.save(m_shots + QStringLiteral("/menu-panel-corner-%1.png").arg(dark ? "dark" : "light")));
    // The side of the square looked at in a corner; it has to contain the whole curve.
    const int corner = 14;
    // Two opposite corners stand for all four.
    for (const QPoint origin : { QPoint(0, 0), QPoint(image.width() - corner, image.height() - corner) }) {
        int partial = 0;
        for (int y = 0; y < corner; ++y) {
            for (int x = 0; x < corner; ++x) {
                const int alpha = qAlpha(image.pixel(origin + QPoint(x, y)));
                // Counts pixels that are clearly neither empty nor full. Values close to 0 or 255
                // are left out, so that slight rounding does not pass for a smooth edge.
                partial += alpha > 25 && alpha < 230 ? 1 : 0;
            }
        }
        // At least 7 partly covered pixels in a square of 14 by 14. A corner cut by a hard mask
        // has none.
        QVERIFY2(partial >= corner / 2, qPrintable(QString::number(partial)));
    }
    // The outermost pixel must be clear and the middle solid, so that an image that is half
    // transparent all over does not pass.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    panel.close();
}

void TestMenuPanel::searchFieldFor17RowsAndFiltering()
{
    // Read by reference each time the model is built, so a new number takes effect at the next
    // show().
    int rows = 16;
    VLMenuPanel panel([&rows] { return VLMenuModel(manyRows(rows), true, false); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    QVERIFY(!panel.host()->searchBar()->isVisible());
    panel.close();
    rows = 17;
    panel.show();
    VLMenuSearchBar *bar = panel.host()->searchBar();
    QVERIFY(bar->isVisible());
    // Keyboard focus arrives some time after the window is shown, so it is awaited. Typing without
    // it is what a user would do right after opening the menu.
    QTRY_COMPARE(QApplication::focusWidget(), bar->field());
    // The height with all 17 rows, to compare with once the list is filtered.
    const int tall = panel.windowHeight();

    // Typing filters the rows and shrinks the window; the clear button shows with any text.
    QTest::keyClicks(bar->field(), QStringLiteral("row 1"));
    QCOMPARE(panel.store()->query(), QStringLiteral("row 1"));
    QCOMPARE(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).size(), 9); // 1, 10…17
    QVERIFY(bar->clearButton()->isVisible());
    // The rows change at once, but the window takes its new height a little later.
    QTRY_VERIFY(panel.windowHeight() < tall);
    // The letters are added to what is there, giving "row 1zz", which no title contains.
    QTest::keyClicks(bar->field(), QStringLiteral("zz"));
    QVERIFY(panel.host()->rows()->emptyText()->isVisible());
    QCOMPARE(panel.host()->rows()->emptyText()->text(), QStringLiteral("Nothing found"));
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    QCOMPARE(bar->field()->text(), QString());
    // Clearing the field must reach the store as well, which brings all the rows back.
    QCOMPARE(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).size(), 17);
    // Spaces count as no search, but the clear button shows.
    QTest::keyClicks(bar->field(), QStringLiteral("   "));
    QVERIFY(bar->clearButton()->isVisible());
    QVERIFY(!panel.host()->rows()->emptyText()->isVisible());
    // The query is trimmed before filtering, so blanks alone leave the list whole.
    QCOMPARE(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).size(), 17);
    // Closing clears the search.
    panel.close();
    QCOMPARE(panel.store()->query(), QString());
}

void TestMenuPanel::submenuFoldsOpenAndGrowsTheWindow()
{
    const VLMenuModel model({ row(QStringLiteral("Top")),
                                E::submenu(VLMenuSub(QStringLiteral("More"), QStringLiteral("more"), std::nullopt,
                                    std::nullopt, std::nullopt,
                                    { E::info(QStringLiteral("inside")), row(QStringLiteral("Nested one")),
                                        row(QStringLiteral("Nested two")) })) },
        true, false);
    VLMenuPanel panel([&model] { return model; });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // The folded height, which the window must return to exactly at the end of the test.
    const int closed = panel.windowHeight();
    auto *more = panel.host()->findChild<VLMenuButton *>(QStringLiteral("vl-menu-submenu"));
    QTest::mouseClick(more, Qt::LeftButton);
    QVERIFY(panel.store()->openSub().contains(QStringLiteral("more")));
    // The same button is still in use after the click: folding changes its mark and does not
    // replace it.
    QCOMPARE(more->fields().chevron, QStringLiteral("chevron.up"));
    QTRY_VERIFY(panel.windowHeight() > closed);
    // "Top" and the two nested rows. The submenu's own button has another object name and is not
    // counted.
    QCOMPARE(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).size(), 3);
    // Nested info lines are indented 14 per level on top of the submenu's 8.
    auto *info = panel.host()->findChild<VLLabel *>(QStringLiteral("vl-menu-info"));
    QCOMPARE(info->mapTo(panel.host(), QPoint(0, 0)).x(), 8 + 8 + 10 + 14);

    // While searching every submenu that has matches is drawn open, whatever openSub holds.
    panel.store()->removeOpenSub(QStringLiteral("more"));
    panel.store()->setQuery(QStringLiteral("nested"));
    // Looked up again because the search builds new rows, and the earlier pointer may not be the
    // one now shown.
    more = visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-submenu")).first();
    QCOMPARE(more->fields().chevron, QStringLiteral("chevron.up"));
    // The submenu was built without a pill; while searching it gets the number of its matching
    // rows.
    QCOMPARE(more->fields().pill, QStringLiteral("2"));
    // The two nested rows alone: "Top" does not match and is gone.
    QCOMPARE(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).size(), 2);
    panel.store()->setQuery(QString());
    // Puts back what was removed for the search check, so that the panel closes with the submenu
    // open.
    panel.store()->insertOpenSub(QStringLiteral("more"));

    // Re-opening keeps it open; clicking again folds it.
    panel.close();
    panel.show();
    more = visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-submenu")).first();
    QCOMPARE(more->fields().chevron, QStringLiteral("chevron.up"));
    QTest::mouseClick(more, Qt::LeftButton);
    QVERIFY(!panel.store()->openSub().contains(QStringLiteral("more")));
    // The window must give back all the height it gained, not just some of it.
    QTRY_COMPARE(panel.windowHeight(), closed);
}

// A click must set the value first and rebuild the model second; the other way round the new row
// would still read the old state.
void TestMenuPanel::toggleSetsThenRebuilds()
{
    bool on = false;
    QStringList calls;
    int builds = 0;
    // Counts each build of the model, for whatever reason it happens.
    VLMenuPanel panel([&] {
        ++builds;
        return VLMenuModel({ E::toggle(VLMenuToggle(
                               QStringLiteral("Sound"), std::nullopt, std::nullopt, [&on] { return on; },
                               [&](bool value) {
                                   calls << QStringLiteral("set %1").arg(value);
                                   on = value;
                               })) },
            true, false);
    });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // How often the model has been built by now depends on timing, so the test compares the
    // difference and not a fixed number.
    const int before = builds;
    VLMiniSwitch *toggle = panel.host()->findChild<VLMiniSwitch *>(QStringLiteral("vl-menu-switch"));
    QVERIFY(!toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(calls, QStringList { QStringLiteral("set 1") });
    // One click causes one build, and it happens before the click returns.
    QCOMPARE(builds, before + 1);
    // A switch leaves the menu open, unlike an ordinary row.
    QVERIFY(panel.isOpen());
    // The rebuilt row reads the new state.
    QTRY_VERIFY(panel.host()->findChild<VLMiniSwitch *>(QStringLiteral("vl-menu-switch"))->isChecked());
}

void TestMenuPanel::toggleRowIsASwitchAtTheTrailingEdge_data()
{
    pictures_data();
}

// The row reads as the platform's switch rows do: icon, title, and the small switch at the
// trailing edge; the switch alone flips the value, the title does not.
void TestMenuPanel::toggleRowIsASwitchAtTheTrailingEdge()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    const bool ru = language == QStringLiteral("ru");
    // This value and the list below are declared before the host, so they outlive the rows whose
    // callbacks refer to them.
    bool on = false;
    QStringList calls;
    // A plain widget stands in for the panel, which lets the row be tested without a store or a
    // rebuild replacing it after a click.
    QWidget host;
    host.setFixedWidth(332);
    VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    // The panel's surface behind the rows, as the panel lays it.
    QPalette surface = host.palette();
    surface.setColor(QPalette::Window, Look::surfaceColor().resolve(dark));
    host.setPalette(surface);
    host.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(8, 8, 8, 8);
    auto *row = new VLMenuToggleRow(VLMenuToggle(
                                        ru ? QStringLiteral("Открывать при входе") : QStringLiteral("Open at login"),
                                        std::nullopt, QStringLiteral("gearshape.2.fill"), [&on] { return on; },
                                        [&](bool value) {
                                            calls << QStringLiteral("set %1").arg(value);
                                            on = value;
                                        }),
        0, [&calls] { calls << QStringLiteral("changed"); });
    column->addWidget(row);
    // A second row with no icon and a shorter title, to show that neither moves the switch.
    auto *plain = new VLMenuToggleRow(VLMenuToggle(
                                          ru ? QStringLiteral("Звук") : QStringLiteral("Sound"), std::nullopt,
                                          std::nullopt, [] { return true; }, [](bool) {}),
        0, {});
    column->addWidget(plain);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    VLMiniSwitch *toggle = row->toggle();
    QVERIFY(toggle->isVisible());
    // The switch ends 10 points before the row's trailing edge, after the whole title.
    QCOMPARE(toggle->geometry().right() + 1, row->width() - 10);
    QVERIFY(toggle->geometry().left() > row->title()->geometry().left());
    QVERIFY(toggle->geometry().left() >= row->title()->geometry().right());
    QVERIFY(toggle->height() < row->height());
    // Switches in rows below each other line up at the same edge.
    QCOMPARE(plain->toggle()->geometry().right(), toggle->geometry().right());
    QVERIFY(plain->toggle()->isChecked());
    QVERIFY(!toggle->isChecked());
    // Saving a picture does not create missing folders, so this is done first and the test can run
    // by itself.
    QVERIFY(QDir().mkpath(m_shots));
    QVERIFY(host.grab().save(
        m_shots + QStringLiteral("/menu-toggle-row-%1-%2.png").arg(language, dark ? "dark" : "light")));

    // A click on the title changes nothing; a click on the switch sets, then reports the change.
    QTest::mouseClick(row->title(), Qt::LeftButton);
    // Neither setting nor reporting may happen, so the list of calls must still be empty.
    QVERIFY(calls.isEmpty());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The order matters: whoever is told of the change reads the value again and must find the new
    // one.
    QCOMPARE(calls, (QStringList { QStringLiteral("set 1"), QStringLiteral("changed") }));
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Each click adds two calls, one to set and one to report, so the second click brings the
    // total to four.
    QCOMPARE(calls.size(), 4);
    QVERIFY(!on);
    QVERIFY(!toggle->isChecked());
}

void TestMenuPanel::infoDotsTakeTheRowsScheme_data()
{
    // The tone goes through the table as a number and is cast back in the test, so it must come
    // from a real VLMenuTone.
    QTest::addColumn<int>("tone");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("color");
    QTest::newRow("yellow light") << int(VLMenuTone::yellow) << false << QColor(255, 204, 0);
    QTest::newRow("yellow dark") << int(VLMenuTone::yellow) << true << QColor(255, 214, 10);
    QTest::newRow("blue light") << int(VLMenuTone::blue) << false << QColor(0, 122, 255);
    QTest::newRow("blue dark") << int(VLMenuTone::blue) << true << QColor(10, 132, 255);
    QTest::newRow("purple dark") << int(VLMenuTone::purple) << true << QColor(191, 90, 242);
}

// An info line's dot is the tone's colour in the scheme the row is drawn in, as pills are.
void TestMenuPanel::infoDotsTakeTheRowsScheme()
{
    QFETCH(int, tone);
    QFETCH(bool, dark);
    QFETCH(QColor, color);
    QWidget host;
    VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *column = new QVBoxLayout(&host);
    // Built without a store and at the top level; an info line has nothing to click and must be
    // drawn without one.
    auto *view
        = new VLMenuEntryView(VLMenuEntry::info(QStringLiteral("Bluetooth is off"), VLMenuTone(tone)), nullptr, 0);
    column->addWidget(view);
    host.show();
    VLStatusDot *dot = view->findChild<VLStatusDot *>(QStringLiteral("vl-menu-info-dot"));
    QVERIFY(dot);
    // The colour is asked of the dot and not read from pixels, so the test need not wait for the
    // window to be painted.
    QCOMPARE(dot->color(), color);
    // Ties the fixed numbers of the table to the shared tone function, so that the dot cannot take
    // its colour from elsewhere.
    QCOMPARE(dot->color(), vlMenuToneColor(VLMenuTone(tone), dark));
}

void TestMenuPanel::cutInfoLineShowsItsWholeText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("dark");
    // Whether the line is too long for two lines in the panel. That depends on the fonts, so a new
    // text should be clearly longer or clearly shorter than the space.
    QTest::addColumn<bool>("cut");
    // The savings line of a stale summary with low services: its stale mark comes last.
    QTest::newRow("ru stale savings") << QStringLiteral(
        "Экономия −35% · $1.20/день · расходы $3.40 · 💳 OpenRouter, Anthropic · данные старые")
                                      << true << false << true;
    QTest::newRow("en stale savings dark")
        << QStringLiteral("Savings −35% · $1.20/day · spend $3.40 · 💳 OpenRouter, Anthropic, Mistral · data is old")
        << true << true << true;
    QTest::newRow("dim long line") << QStringLiteral(
        "Wi-Fi is on, Bluetooth is on, the firewall lets AirDrop through, Focus is off and every device nearby sees "
        "this Mac as it should") << false
                                   << false << true;
    QTest::newRow("whole line") << QStringLiteral("Savings −35% · $1.20/day · spend $3.40") << true << false << false;
}

// An info line cut to its two lines gives its whole text as the row's tooltip and accessible name;
// a line shown whole gives neither.
void TestMenuPanel::cutInfoLineShowsItsWholeText()
{
    QFETCH(QString, line);
    QFETCH(bool, strong);
    QFETCH(bool, dark);
    QFETCH(bool, cut);
    // The line has both a tone and a symbol. The tone decides, so a dot is expected, and it takes
    // room from the text just as a symbol would.
    const VLMenuModel model({ E::info(line, VLMenuTone::yellow, QStringLiteral("chart.line.downtrend.xyaxis"), strong),
                                row(QStringLiteral("Open Thrifta")) },
        true, false);
    VLMenuPanel panel([&model] { return model; });
    panel.setAnchor(m_anchor.get());
    panel.show();
    VLEnvironment::setColorScheme(panel.host(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    auto *text = panel.host()->findChild<VLLabel *>(QStringLiteral("vl-menu-info"));
    auto *dot = panel.host()->findChild<VLStatusDot *>(QStringLiteral("vl-menu-info-dot"));
    QVERIFY(text && dot);
    // The tooltip and the accessible name belong to the whole row, which is the label's parent.
    // The check below fails if another widget is put between them.
    auto *info = qobject_cast<VLMenuEntryView *>(text->parentWidget());
    QVERIFY(info);
    // Whether a line is cut is known after the layout has given the label its width.
    QTest::qWait(50);
    // The picture is named after the table row, with dashes for the spaces: "ru stale savings"
    // gives menu-info-ru-stale-savings.png.
    QVERIFY(panel.host()->grab().save(m_shots
        + QStringLiteral("/menu-info-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
    // The line as drawn: cut, it ends its second line with "…".
    QCOMPARE(text->shownLines(text->contentsRect().width()).constLast().endsWith(QChar(0x2026)), cut);
    QCOMPARE(info->toolTip(), cut ? line : QString());
    QCOMPARE(info->accessibleName(), cut ? line : QString());

    // The pointer resting on the dot or on the text brings the whole line up.
    for (QWidget *part : { static_cast<QWidget *>(dot), static_cast<QWidget *>(text) }) {
        const QPoint at(part->width() / 2, part->height() / 2);
        // Sent directly, so the test need not wait for the hover delay. A help event that a child
        // does not take is passed on to its parent, which is how the dot and the text can both
        // bring up the row's tooltip.
        QHelpEvent help(QEvent::ToolTip, at, part->mapToGlobal(at));
        QCoreApplication::sendEvent(part, &help);
        QCOMPARE(QToolTip::isVisible(), cut);
        if (cut)
            QCOMPARE(QToolTip::text(), line);
        QToolTip::hideText();
    }
    panel.close();
}

void TestMenuPanel::escapeClearsTheSearchThenCloses()
{
    // Three rows would show no search field; the last flag asks for it.
    VLMenuPanel panel([] { return VLMenuModel(manyRows(3), true, true); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // The field is filled and cleared in place, so one pointer serves for the whole test.
    QLineEdit *field = panel.host()->searchBar()->field();
    QTest::keyClicks(field, QStringLiteral("row"));
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(panel.store()->query(), QString());
    QCOMPARE(field->text(), QString());
    // The first Escape is used up by clearing the text; the panel closes on the second, when the
    // field is empty.
    QVERIFY(panel.isOpen());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!panel.isOpen());
    QVERIFY(!panel.window()->isVisible());
}

void TestMenuPanel::commandKeyRunsOnlyAnEnabledRow()
{
    QStringList ran;
    // Starts as true, so the check below fails if the row does not run at all.
    bool openWhileRunning = true;
    // The row's callback needs the panel, which is still being constructed when the function is
    // written. The pointer is filled in right after, well before a key can run the row.
    VLMenuPanel *self = nullptr;
    VLMenuPanel panel([&] {
        return VLMenuModel(
            { row(
                  QStringLiteral("Off"), [&ran] { ran << QStringLiteral("off"); }, false, false, QStringLiteral("d")),
                row(
                    QStringLiteral("Open"),
                    [&] {
                        ran << QStringLiteral("open");
                        openWhileRunning = self->isOpen();
                    },
                    true, false, QStringLiteral("o")) },
            true, true);
    });
    self = &panel;
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // The keys are sent to the search field because it has the focus in an open menu, so the panel
    // has to see them before the field uses them.
    QLineEdit *field = panel.host()->searchBar()->field();
    // A disabled row's key passes through to the field (which takes Ctrl+D as a key of its own).
    QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(ran.isEmpty());
    QVERIFY(panel.isOpen());
    // An enabled row's key runs it, upper case too; the panel closes before it runs.
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(ran, QStringList { QStringLiteral("open") });
    // The row's work may open windows or take the focus, so the menu must be gone before it
    // starts.
    QVERIFY(!openWhileRunning);
    QVERIFY(!panel.isOpen());
    // Closed, the panel takes no keys.
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(ran.size(), 1);
}

// The panel takes just the command keys its rows claim. None of these rows has a key, so Ctrl+Q
// has to travel on to the application's own shortcut.
void TestMenuPanel::unclaimedCommandKeyStillQuits()
{
    int exits = 0;
    // Put in place before the shortcut is installed and pressed; otherwise quitting could end the
    // test process itself.
    VLQuit::setExitForTesting([&exits](int) { ++exits; });
    VLQuit::installShortcut();
    VLMenuPanel panel([] { return VLMenuModel(manyRows(2), true, true); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // Qt reports the Command key as Control on macOS, so this one key stands for ⌘Q there.
    QTest::keyClick(panel.host()->searchBar()->field(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(VLQuit::isQuitting());
    // The quitting state is shared by the process and would reach the next test. The handler goes
    // as well, since it refers to a local variable of this one.
    VLQuit::resetForTesting();
    VLQuit::setExitForTesting({});
}

void TestMenuPanel::keepOpenRowLeavesThePanelOpen()
{
    int counter = 0;
    VLMenuPanel panel([&counter] {
        // The title is made from the counter at each build, so a new title shows that the model
        // was built again. The fixed id keeps it the same row while its title changes.
        return VLMenuModel({ row(
                                 QStringLiteral("Count %1").arg(counter), [&counter] { ++counter; }, true, true,
                                 std::nullopt, QStringLiteral("count")),
                               row(QStringLiteral("Close")) },
            true, false);
    });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    QTest::mouseClick(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).first(), Qt::LeftButton);
    // The row has already run when the click returns; the new title may take a moment and is
    // awaited below.
    QCOMPARE(counter, 1);
    QVERIFY(panel.isOpen());
    // The rebuilt model shows.
    QTRY_COMPARE(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).first()->fields().title,
        QStringLiteral("Count 1"));
    // The last row has no callback and does not ask to stay open, and a click on it closes the
    // panel all the same.
    QTest::mouseClick(visible<VLMenuButton>(panel.host(), QStringLiteral("vl-menu-button")).last(), Qt::LeftButton);
    QVERIFY(!panel.isOpen());
}

void TestMenuPanel::scrollOffsetSurvivesTheRebuild()
{
    int rows = 80;
    VLMenuPanel panel([&rows] { return VLMenuModel(manyRows(rows), true, false); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // A scroll height is set just when the rows do not fit the screen; without it the rest of the
    // test would have nothing to scroll.
    QVERIFY(panel.store()->scrollHeight());
    QScrollBar *bar = panel.host()->scroller()->verticalScrollBar();
    // The range must be there before the value is set, because a scroll bar cuts a value down to
    // its maximum, and 300 would be lost.
    QTRY_VERIFY(bar->maximum() > 400);
    bar->setValue(300);
    QVERIFY(!panel.scrolledNearEnd());
    // The once-a-second rebuild keeps the place.
    QTest::qWait(1300);
    // The wait is longer than a second, so at least one rebuild lies between setting the value and
    // reading it.
    QCOMPARE(bar->value(), 300);
    // The same must hold for a reload asked for directly, not just for the one by the timer.
    panel.reload();
    QTest::qWait(50);
    QCOMPARE(bar->value(), 300);
    panel.scrollToEnd();
    QVERIFY(panel.scrolledNearEnd());
    // Shorter content moves the list up to its new end.
    rows = 30;
    // The builder now gives 30 rows. The old offset lies beyond the end of the shorter list and
    // cannot be kept.
    panel.reload();
    QTRY_VERIFY(panel.scrolledNearEnd());
    // The list rests at its end and not back at the top.
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMenuPanel::placementKeepsSixPointsInside_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1000, 700);
    // The anchor's middle is at 500, and half the panel's width of 332 is 166. Down the screen it
    // is the anchor's 22 plus a gap of 4, which gives 26.
    QTest::newRow("centred") << QRect(490, 0, 20, 22) << QPoint(500 - 166, 26);
    // Centring would give 990 - 166 = 824, and the panel would run off the screen; the largest
    // place allowed is 662.
    QTest::newRow("right end") << QRect(980, 0, 20, 22) << QPoint(1000 - 332 - 6, 26);
    // Centring would give 10 - 166 = -156, so the panel moves in to the margin of 6.
    QTest::newRow("left end") << QRect(0, 0, 20, 22) << QPoint(6, 26);
    QTest::newRow("narrow screen: right wins") << QRect(0, 0, 20, 22) << QPoint(6, 26);
}

// The order of the two limits matters. The left margin is applied first and the right-hand limit
// last, so on a screen 300 wide the result is 300 - 332 - 6 = -38 and not 6.
void TestMenuPanel::placementKeepsSixPointsInside()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    QCOMPARE(VLMenuPanel::place(anchor, QRect(0, 0, 1000, 700), 332), expected);
    // A screen narrower than the panel and its margins: the right-hand limit wins.
    QCOMPARE(VLMenuPanel::place(QRect(0, 0, 20, 22), QRect(0, 0, 300, 700), 332), QPoint(300 - 332 - 6, 26));
}

void TestMenuPanel::tallMenuIsClippedToTheScreen()
{
    VLMenuPanel panel([] { return VLMenuModel(manyRows(200), true, false); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    // The limit depends on where the anchor is, so it is asked for and not written down as a
    // number.
    const int limit = VLMenuPanel::screenLimit(m_anchor->anchorRect());
    QCOMPARE(panel.windowHeight(), limit);
    // A window cut to the limit must also tell its rows to scroll, or the rest of them could not
    // be reached.
    QVERIFY(panel.store()->scrollHeight());
    QCOMPARE(panel.window()->width(), 332);
    // The panel sits 4 below the anchor.
    QCOMPARE(panel.window()->y(), m_anchor->anchorRect().bottom() + 1 + 4);
}

void TestMenuPanel::lookButtonClosesThePanel()
{
    VLMenuPanel panel([] { return VLMenuModel(manyRows(2), true, false); });
    panel.setAnchor(m_anchor.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    QTest::mouseClick(panel.host()->lookButton(), Qt::LeftButton);
    // The panel closes at once, while the window it opens is awaited below.
    QVERIFY(!panel.isOpen());
    // The appearance window with the look settings screen, made once and kept.
    VLWindow *settings = panel.settings();
    // Stops the test here if no window was made, before the pointer is used.
    QVERIFY(settings);
    QWidget *window = settings->window();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Appearance"));
    QCOMPARE(window->minimumSize(), QSize(400, 460));
    // Looks for the content too, since the title and the size would be right for an empty window
    // as well.
    QVERIFY(window->findChild<VLLookSettings *>());
    QTest::qWait(100);
    QVERIFY(window->grab().save(m_shots + QStringLiteral("/menu-look-window.png")));
    // Hidden and not destroyed, to set up the second opening below.
    window->hide();
    panel.show();
    QTest::mouseClick(panel.host()->lookButton(), Qt::LeftButton);
    // The same object as before: a second click must not make another window, but bring the hidden
    // one back.
    QCOMPARE(panel.settings(), settings);
    QTRY_VERIFY(window->isVisible());
}

// Widgets need a full application with a display, unlike the tests of the model.
QTEST_MAIN(TestMenuPanel)
#include "tst_menupanel.moc"
