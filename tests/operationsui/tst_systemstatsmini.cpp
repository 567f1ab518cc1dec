/*
 * Tests the compact stats indicator together with its menu and popover, driving it from a JSON
 * file rather than from values set on the widget. StatsFixture writes a snapshot and has the
 * shared reader reload it; the indicator then shows the result as figures, dot, colours, tooltip
 * and width, which the tests read back through object names and accessors. The reader, its chosen
 * items and the text language are shared by the whole process, so init() resets them before each
 * test. The clock is fixed once for the run, which makes a snapshot's age the number passed to
 * write(). The reader's user count also links the tests: it must be back at zero before the next
 * one starts.
 */
#include "Velmora/operations/views/SystemStatsMini.h"

#include "StatsFixture.h"
#include "Velmora/operations/StatFormat.h"
#include "Velmora/operations/StatStrings.h"
#include "Velmora/operations/SystemStatsReader.h"
#include "Velmora/operations/views/SystemStatsPanel.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/ServiceDoubles.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

#include <memory>

using Fit = SystemStatsMini::Fit;
// Lets a Fit travel in a QVariant, which the "fit" columns and QFETCH(Fit, fit) rely on.
Q_DECLARE_METATYPE(SystemStatsMini::Fit)

namespace {

// The same instance that StatsFixture::write() and remove() reload, so a snapshot written there is
// what stats() gives here.
VLSystemStatsReader &reader()
{
    return VLSystemStatsReader::shared();
}

// Keeps the order of the list, so a comparison with expected names checks order as well as
// content.
QStringList raw(const QList<VLStatItem> &items)
{
    QStringList out;
    for (VLStatItem item : items)
        out << VLStatItems::rawValue(item);
    return out;
}

QList<VLStatItem> items(const QStringList &raws)
{
    QList<VLStatItem> out;
    // The result is dereferenced unchecked, so each name must be one that fromRaw() knows.
    for (const QString &one : raws)
        out << *VLStatItems::fromRaw(one);
    return out;
}

// A desktop Mac: no battery, no fans.
const char *desktop = R"({"cpu": 12.4, "tempCPU": 48, "memTotal": 17179869184, "memUsed": 8589934592,
    "swap": 0, "netIn": 1000, "netOut": 200})";

} // namespace

// Qt Test calls the private slots by name: initTestCase() once at the start, init() before each
// test function and again before each data row, cleanupTestCase() once at the end. A slot ending
// in _data supplies the rows for the slot it is named after.
class TestSystemStatsMini : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void figuresByFit_data();
    void figuresByFit();
    void iconsAreOnePointSmaller();
    void absentFiguresTakeNoRoom();
    void absurdFiguresKeepTheirWidth();
    void withoutData_data();
    void withoutData();
    void contextMenuKeepsTheLastItem();
    void clickTogglesThePopover();
    void twoIndicatorsShareTheTimer();
    void shots_data();
    void shots();
};

void TestSystemStatsMini::initTestCase()
{
    StatsFixture::useFixedClock();
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestSystemStatsMini::init()
{
    // The expected texts below are Russian, and shots() switches to English for some rows.
    VLStatStrings::setLanguage(QStringLiteral("ru"));
    // A test that writes no snapshot therefore runs with no stats file, whatever ran before it.
    StatsFixture::remove();
    reader().setItems(VLStatItems::defaults());
    // An indicator or panel of an earlier test that still held the reader would shift the counts
    // that later tests compare, so the test fails here at once.
    QCOMPARE(reader().users(), 0);
}

void TestSystemStatsMini::cleanupTestCase()
{
    VLClock::setForTesting(nullptr);
}

// "icons" is what the constructor is asked for and "iconsShown" what must come of it: the short
// fit is asked for icons and shows none.
void TestSystemStatsMini::figuresByFit_data()
{
    QTest::addColumn<Fit>("fit");
    QTest::addColumn<bool>("icons");
    QTest::addColumn<bool>("figures");
    QTest::addColumn<bool>("iconsShown");
    QTest::newRow("full with icons") << Fit::full << true << true << true;
    QTest::newRow("full without icons") << Fit::full << false << true << false;
    QTest::newRow("short never has icons") << Fit::short_ << true << true << false;
    QTest::newRow("dot only") << Fit::dot << true << false << false;
}

void TestSystemStatsMini::figuresByFit()
{
    QFETCH(Fit, fit);
    QFETCH(bool, icons);
    QFETCH(bool, figures);
    QFETCH(bool, iconsShown);
    // CPU at 85 is what the warn colour checks below rest on, memory is 50 of 100, hence 50%, and
    // a swap of 0 is still a figure to show, not a missing one.
    QVERIFY(StatsFixture::write(R"({"cpu": 85, "tempCPU": 48, "memTotal": 100, "memUsed": 50, "swap": 0})"));
    SystemStatsMini mini(13, icons, fit);
    mini.show();
    QCOMPARE(mini.showIcons(), iconsShown);
    QCOMPARE(mini.accessibleName(), QStringLiteral("Состояние Мака"));
    const auto *dot = mini.findChild<VLStatusDot *>(QStringLiteral("stats-mini-dot"));
    QVERIFY(dot->isVisible());
    QCOMPARE(dot->diameter(), 7.0);
    QCOMPARE(dot->color(), VLStatColor::warn());
    QVERIFY(!mini.findChild<QWidget *>(QStringLiteral("stats-mini-idle"))->isVisible());
    const QStringList chosen { "cpu", "temp", "memory", "swap" };
    QCOMPARE(raw(mini.shownFigures()), figures ? chosen : QStringList());
    int glyphs = 0;
    // findChildren() also returns hidden glyphs, so visible ones are counted. A child is visible
    // only once its window is shown, which is why show() comes first.
    for (const VLGlyph *glyph : mini.findChildren<VLGlyph *>())
        glyphs += glyph->isVisible() ? 1 : 0;
    QCOMPARE(glyphs, iconsShown ? 4 : 0);
    if (fit == Fit::dot) {
        QCOMPARE(mini.layout()->contentsMargins(), QMargins(4, 4, 4, 4));
        // With no figures drawn, the dot's own tooltip lists them, one per line. The swap text is
        // swapped for what VLStatFormat returns, so this test does not fix how a zero size is
        // written.
        QCOMPARE(mini.toolTip(),
            QStringLiteral("Процессор: 85%\nТемпература: 48°\nПамять: 50%\nПодкачка: 0 ГБ")
                .replace(QStringLiteral("0 ГБ"), *VLStatFormat::value(VLStatItem::swap, *reader().stats())));
        return;
    }
    // Here the help sits on each figure, so the indicator itself has neither margins nor a
    // tooltip.
    QCOMPARE(mini.layout()->contentsMargins(), QMargins());
    QCOMPARE(mini.toolTip(), QString());
    // Each figure's help names it and explains it; a busy figure draws in its level's colour.
    QWidget *cpu = mini.findChild<QWidget *>(QStringLiteral("stats-mini-cpu"));
    QCOMPARE(cpu->toolTip(), QStringLiteral("Процессор: ") + VLStatFormat::explain(VLStatItem::cpu, *reader().stats()));
    QCOMPARE(cpu->findChild<VLLabel *>(QStringLiteral("stats-mini-value"))->inkColor(), VLStatColor::warn());
}

// With size 11 the figures are drawn at 11 points and their icons at 10.
void TestSystemStatsMini::iconsAreOnePointSmaller()
{
    QVERIFY(StatsFixture::write(desktop));
    SystemStatsMini mini(11, true, Fit::full);
    mini.show();
    QWidget *cpu = mini.findChild<QWidget *>(QStringLiteral("stats-mini-cpu"));
    const auto *glyph = cpu->findChild<VLGlyph *>();
    QCOMPARE(glyph->sizeHint().height(), 10);
    QCOMPARE(glyph->symbol(), QStringLiteral("cpu"));
    QCOMPARE(cpu->findChild<VLLabel *>(QStringLiteral("stats-mini-value"))->font().pixelSize(), 11);
}

// A chosen figure the snapshot lacks takes no room and is missing from the dot's help.
void TestSystemStatsMini::absentFiguresTakeNoRoom()
{
    QVERIFY(StatsFixture::write(desktop));
    // The desktop snapshot has no battery and no fan, so of these four only cpu and net can
    // appear.
    reader().setItems(items({ "cpu", "battery", "fan", "net" }));
    SystemStatsMini full(13, true, Fit::full);
    full.show();
    QCOMPARE(raw(full.shownFigures()), QStringList({ "cpu", "net" }));
    // The widget of an absent figure still exists and is merely hidden; findChild() must find it
    // for this check to work.
    QVERIFY(!full.findChild<QWidget *>(QStringLiteral("stats-mini-battery"))->isVisible());
    const int withBattery = full.sizeHint().width();
    reader().setItems(items({ "cpu", "net" }));
    // Choosing only the two present figures must give the same width as choosing four with two
    // absent, so a hidden figure leaves no spacing behind either. The indicator already on screen
    // follows the new choice without being rebuilt.
    QCOMPARE(full.sizeHint().width(), withBattery);
    SystemStatsMini dot(13, false, Fit::dot);
    dot.show();
    QVERIFY(!dot.toolTip().contains(QStringLiteral("Батарея")));
    // Two figures make two lines, hence one line break.
    QCOMPARE(dot.toolTip().count(u'\n'), 1);
}

// A damaged file's figures past any real value take no more room than the largest real ones.
void TestSystemStatsMini::absurdFiguresKeepTheirWidth()
{
    // With net as the single figure, a change in width can come from its text alone.
    reader().setItems(items({ "net" }));
    QVERIFY(StatsFixture::write(R"({"netIn": 5e12, "netOut": 5e12})"));
    SystemStatsMini mini(13, true, Fit::full);
    mini.show();
    const int real = mini.sizeHint().width();
    // Both numbers still fit in a double, so the JSON parses and the figure stays present. Written
    // out in full, 1e300 has 301 digits, far wider than the 160 pixels of growth allowed below.
    QVERIFY(StatsFixture::write(R"({"netIn": 1e300, "netOut": 1.7e308})"));
    QCOMPARE(raw(mini.shownFigures()), QStringList({ "net" }));
    QVERIFY2(mini.sizeHint().width() < real + 160,
        qPrintable(QStringLiteral("%1 px against %2").arg(mini.sizeHint().width()).arg(real)));
}

// The rows pair the two causes of missing data, no file and an old one, with the app present or
// absent. The last row shows that an old file does not change the reason given when the app is not
// installed.
void TestSystemStatsMini::withoutData_data()
{
    QTest::addColumn<Fit>("fit");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("text"); // empty: none shown
    QTest::addColumn<QString>("help");
    QTest::newRow("full, not installed (Linux)")
        << Fit::full << false << false << QStringLiteral("Гауген не установлен")
        << QStringLiteral("Гауген не установлен");
    QTest::newRow("short, installed, stale file")
        << Fit::short_ << true << true << QStringLiteral("Гауген выкл") << QStringLiteral("Гауген не запущен");
    QTest::newRow("short, not installed")
        << Fit::short_ << false << false << QStringLiteral("нет Гаугена") << QStringLiteral("Гауген не установлен");
    QTest::newRow("dot, stale file") << Fit::dot << false << true << QString()
                                     << QStringLiteral("Гауген не установлен");
}

// Without fresh data: the idle dot and the text of why, short in the short fit while its help is
// the long one; no text at all in the dot fit.
void TestSystemStatsMini::withoutData()
{
    QFETCH(Fit, fit);
    QFETCH(bool, installed);
    QFETCH(bool, stale);
    QFETCH(QString, text);
    QFETCH(QString, help);
    // Declared before the indicator, so it is destroyed after it and stays in place for the
    // indicator's whole life.
    ServiceDoubles doubles;
    if (installed)
        doubles.workspace.applications.insert(
            QStringLiteral("app.orlin.gaugen"), QStringLiteral("/Applications/G.app"));
    // The snapshot is dated 3600 seconds before the fixed clock, at 1799996400, and must count as
    // no data. In the other rows there is no file, since init() removed it.
    if (stale)
        QVERIFY(StatsFixture::write(R"({"cpu": 50})", 3600));
    SystemStatsMini mini(13, true, fit);
    mini.show();
    QVERIFY(mini.shownFigures().isEmpty());
    QCOMPARE(mini.findChild<VLStatusDot *>(QStringLiteral("stats-mini-dot"))->color(), VLStatColor::idle());
    const auto *label = mini.findChild<VLLabel *>(QStringLiteral("stats-mini-idle"));
    // An empty expected text means that the label must be hidden; what it holds then is not
    // checked.
    QCOMPARE(label->isVisible(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(label->text(), text);
    // Without data the reason is the indicator's own tooltip in all three fits, whereas with
    // figures the full fit leaves it empty.
    QCOMPARE(mini.toolTip(), help);
    QCOMPARE(mini.layout()->contentsMargins(), fit == Fit::dot ? QMargins(4, 4, 4, 4) : QMargins());
}

// The menu lists the nine figures in their order with the chosen ones checked; choosing the last
// chosen one leaves it chosen.
void TestSystemStatsMini::contextMenuKeepsTheLastItem()
{
    reader().setItems(items({ "temp" }));
    SystemStatsMini mini(13, true, Fit::full);
    // The test owns the menu. It is declared after the indicator and so is deleted before it.
    std::unique_ptr<QMenu> menu(mini.buildMenu());
    const QList<QAction *> actions = menu->actions();
    // Nine figures, a separator and the details entry: 9 + 1 + 1 = 11.
    QCOMPARE(actions.size(), 11);
    for (int i = 0; i < 9; ++i) {
        const VLStatItem item = VLStatItems::allCases().at(i);
        QCOMPARE(actions[i]->text(), VLStatItems::title(item));
        QVERIFY(actions[i]->isCheckable());
        QCOMPARE(actions[i]->isChecked(), item == VLStatItem::temp);
    }
    QVERIFY(actions[9]->isSeparator());
    QCOMPARE(actions[10]->text(), QStringLiteral("Подробно"));
    // Triggering a checkable action flips its own check mark, so the reader's list is what tells
    // whether the choice was kept.
    actions[1]->trigger(); // temp, the only one
    QCOMPARE(raw(reader().items()), QStringList { "temp" });
    // A new menu takes its check marks from the current choice, while the old one may still show
    // the flipped mark.
    menu.reset(mini.buildMenu());
    QVERIFY(menu->actions()[1]->isChecked());
    // Choosing another adds it in the fixed order.
    menu->actions()[0]->trigger();
    // cpu was chosen after temp yet comes first: the list follows the order of the figures, not
    // the order of choosing.
    QCOMPARE(raw(reader().items()), QStringList({ "cpu", "temp" }));
}

// A click opens the popover with the panel 400 points wide; another click closes it.
void TestSystemStatsMini::clickTogglesThePopover()
{
    QVERIFY(StatsFixture::write(desktop));
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    // Adding it to the layout makes the host its parent, so the host deletes it at the end of the
    // test.
    auto *mini = new SystemStatsMini(13, false, Fit::short_);
    row->addWidget(mini);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!mini->isOpen());
    QTest::mouseClick(mini, Qt::LeftButton, {}, QPoint(1, 1)); // the edge counts too
    QVERIFY(mini->isOpen());
    auto *panel = mini->popover()->findChild<SystemStatsPanel *>();
    QCOMPARE(panel->width(), 400);
    QVERIFY(panel->holdsReader());
    // One user is the visible indicator, the other the panel in the popover.
    QCOMPARE(reader().users(), 2);
    mini->toggleOpen();
    QVERIFY(!mini->isOpen());
    // Closing ends the panel's hold, 2 - 1 = 1; the indicator is still on screen and keeps its
    // own.
    QCOMPARE(reader().users(), 1);
    // The keyboard opens it as well.
    mini->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mini, Qt::Key_Space);
    QVERIFY(mini->isOpen());
    mini->setOpen(false);
}

// Two indicators keep the reader polling until both have left the screen; hiding one twice lets
// go once, and one destroyed while shown lets go too.
void TestSystemStatsMini::twoIndicatorsShareTheTimer()
{
    // Creating an indicator takes no hold on the reader; showing it does, as the polling checks
    // before and after show().
    auto first = std::make_unique<SystemStatsMini>(13, false, Fit::dot);
    auto second = std::make_unique<SystemStatsMini>(13, false, Fit::full);
    QVERIFY(!reader().polling());
    first->show();
    second->show();
    QCOMPARE(reader().users(), 2);
    first->hide();
    // The count must stay at 1 here. If this second call released again, it would drop to 0 and
    // stop the polling that the other indicator still needs.
    first->hide();
    QCOMPARE(reader().users(), 1);
    QVERIFY(reader().polling());
    // Destroyed without a hide() call, so the release has to happen on the way out: the count goes
    // from 1 to 0.
    second.reset();
    QCOMPARE(reader().users(), 0);
    QVERIFY(!reader().polling());
    // An indicator that has let go must take hold again when it is shown again.
    first->show();
    QVERIFY(reader().polling());
    first.reset();
    QVERIFY(!reader().polling());
}

void TestSystemStatsMini::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<qreal>("size");
    // The sizes are spelt qreal(11) because a value's type has to match its column's, and a bare
    // 11 is an int.
    QTest::newRow("ru-light") << "ru" << false << true << qreal(11);
    QTest::newRow("en-dark") << "en" << true << true << qreal(11);
    QTest::newRow("ru-dark-large") << "ru" << true << true << qreal(20);
    QTest::newRow("ru-light-stale") << "ru" << false << false << qreal(11);
    QTest::newRow("en-dark-stale-large") << "en" << true << false << qreal(20);
}

// Every fit, one under another, focus on the first; for a person to look at.
void TestSystemStatsMini::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(bool, fresh);
    QFETCH(qreal, size);
    VLStatStrings::setLanguage(language);
    reader().setItems(items({ "cpu", "temp", "memory", "swap", "net", "battery" }));
    // Battery is chosen above but absent here, so the fresh pictures show five figures. The stale
    // rows date the same snapshot 600 seconds back to picture the state without data.
    QVERIFY(StatsFixture::write(R"({"cpu": 91, "tempCPU": 74, "memTotal": 17179869184, "memUsed": 8589934592,
        "swap": 1073741824, "netIn": 1250000, "netOut": 48000})",
        fresh ? 0 : 600));
    QWidget host;
    VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *background = new VLBackground(&host);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(12, 12, 12, 12);
    SystemStatsMini *first = nullptr;
    for (Fit fit : { Fit::full, Fit::short_, Fit::dot }) {
        auto *mini = new SystemStatsMini(size, true, fit);
        first = first ? first : mini;
        column->addWidget(mini, 0, Qt::AlignLeft);
    }
    // The window must be active before the focus steps below, since a widget has keyboard focus
    // only in an active window.
    QVERIFY(StatsFixture::showActive(&host));
    host.adjustSize();
    // The background is not in the layout, so it gets its size by hand, after adjustSize() has
    // settled the host's, and is then put beneath the indicators.
    background->setGeometry(host.rect());
    background->lower();
    // Focus reached from the keyboard draws its ring: over to the next indicator and back.
    first->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    // The null test comes first because focusWidget() returns null when nothing has the focus, and
    // the next step sends a key to that widget.
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_VERIFY(first->hasFocus());
    const QImage image = host.grab().toImage();
    // The row's tag names the picture, for example stats-mini-ru-light.png, so rows do not
    // overwrite one another but a new run replaces the old pictures.
    const QString name = QStringLiteral("stats-mini-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(image.save(StatsFixture::shotsFolder() + u'/' + name));
}

// Supplies main() with the QApplication that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestSystemStatsMini)
#include "tst_systemstatsmini.moc"
