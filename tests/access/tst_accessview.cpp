/*
 * Draws the permissions panel over service doubles, writes chosen states into its model and reads
 * the child widgets back by object name. Before a test the language, reports folder, model cache
 * and agent folder are put back to a known start. panel() then shows a view in m_host and waits
 * for its first refresh, because that refresh would overwrite values set earlier. After that,
 * calls such as setAgent, setItems, setNote and setBusy are expected to show in the widgets at
 * once. The wrap row and the button style are tested without a panel, and shots() builds its own
 * host to control width and colours.
 */
#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/AccessOverview.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/access/AccessTexts.h"
#include "Velmora/access/AccessView.h"
#include "Velmora/access/AnyButtonStyle.h"
#include "Velmora/access/WrapRow.h"
#include "Velmora/core/AccessLanguage.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SymbolIcons.h"
#include "platform/Bundle.h"
#include "support/ServiceDoubles.h"

#include <QDir>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

using Sizes = QList<QSizeF>;
using Frames = QList<QRectF>;

// The permissions panel drawn from its model: the wrap row under the agent's buttons, the button
// style chosen at run time, the title, the agent block in each of its states, the rows, the
// footer and its buttons, and pictures in both languages and schemes at the window's least width.
class TestAccessView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void wrapRowMeasuresAndPlaces_data();
    void wrapRowMeasuresAndPlaces();
    void wrapRowLaysOutWidgets();
    void anyButtonStyleSwitchesTheButtonsStyle();
    void compactLeavesTheTitleOut_data();
    void compactLeavesTheTitleOut();
    void emptyModelIsStillChecking();
    void agentBlock_data();
    void agentBlock();
    void rowsLeaveTheAgentOutAndOpenTheirPanes();
    void footerCountsWhatIsLeft();
    void busyDisablesWhatWouldStartWork();
    void buttonsReachModelSettingsAndFileManager();
    void shots_data();
    void shots();

private:
    // A shown panel whose first refresh has finished: its model is the test's to set.
    VLAccessView *panel(bool compact = false, std::function<void()> onDone = {});
    static VLAgent::Status agent(bool installed, bool running, bool fullDisk);
    // Searches the whole subtree and gives null when no child has both that name and that type.
    // Rows repeat names such as "open", "badge" and "divider", so a row's parts must be looked up
    // from the row, not from the view.
    template<typename T> T *in(QWidget *w, const char *name) { return w->findChild<T *>(QLatin1String(name)); }
    // Compares pointers, so it holds only while a style getter such as vlPrimary() hands out one
    // shared object.
    static bool styled(QPushButton *button, QStyle *style) { return button->style() == style; }

    // Members are destroyed from the last to the first: the host with its view goes before the
    // doubles, and the doubles before the folder. cleanup() keeps the same order between host and
    // doubles.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServiceDoubles> m_services;
    std::unique_ptr<QWidget> m_host;
};

void TestAccessView::initTestCase()
{
    // Runs once, before the first test, so the setting holds for the whole program.
    VLSymbolIcons::setThemeIconsEnabled(false);
}

// Runs before each test and each data row. The language is set again because some tests switch to
// Russian, and the agent's folder is removed because agentBlock() creates it: a bundle left from
// an "installed" row would still be on disk for "not installed".
void TestAccessView::init()
{
    VLAccess::setLanguage(QStringLiteral("en"));
    m_dir = std::make_unique<QTemporaryDir>();
    VLAccess::setReportsDir(m_dir->path());
    m_services = std::make_unique<ServiceDoubles>();
    VLAccessModel::resetCacheForTesting();
    QDir(VLAgent::home() + QStringLiteral("/Applications")).removeRecursively();
}

// The order matters. The view goes first, then pool jobs still running are waited for, then what
// they posted to this thread is delivered, and only then do the doubles go away.
void TestAccessView::cleanup()
{
    m_host.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_services.reset();
    VLAccess::setReportsDir({});
}

// The view belongs to m_host, so the caller must not delete it. A second call replaces the host
// and deletes the earlier view with its labels. Failure is told by a null pointer, since QVERIFY
// returns without a value and can't be used here; callers check the result.
VLAccessView *TestAccessView::panel(bool compact, std::function<void()> onDone)
{
    m_host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_host.get());
    auto *view = new VLAccessView(compact, std::move(onDone));
    layout->addWidget(view);
    m_host->resize(540, 640);
    m_host->show();
    if (!QTest::qWaitForWindowExposed(m_host.get()))
        return nullptr;
    // Shown: the refresh runs; once over, what the test sets stays.
    if (!QTest::qWaitFor([view] { return !view->model()->busy(); }, 10000))
        return nullptr;
    return view;
}

// Sets the three flags the panel's agent block is tested on; other fields keep their defaults.
VLAgent::Status TestAccessView::agent(bool installed, bool running, bool fullDisk)
{
    VLAgent::Status status;
    status.installed = installed;
    status.running = running;
    status.fullDisk = fullDisk;
    return status;
}

// Each row gives the item sizes, the measured size and the frames for a gap of 8. Frames start at
// (10, 5), not at zero, so a placement that forgot the origin of its bounds would show.
void TestAccessView::wrapRowMeasuresAndPlaces_data()
{
    QTest::addColumn<double>("width"); // 0: no proposed width
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<Frames>("frames"); // placed in bounds of the measured size at (10, 5)

    const Sizes three { { 120, 20 }, { 100, 20 }, { 110, 20 } };
    // 120 + 8 + 100 = 228 fits in 240, but 228 + 8 + 110 = 346 does not. The third starts at y = 5
    // + 20 + 8 = 33, and the height is 20 + 8 + 20 = 48.
    QTest::newRow("two share a line, the third wraps")
        << 240.0 << three << QSizeF(240, 48) << Frames { { 10, 5, 120, 20 }, { 138, 5, 100, 20 }, { 10, 33, 110, 20 } };
    // Without a proposed width nothing wraps, and the width is the sum 120 + 8 + 100 + 8 + 110 =
    // 346.
    QTest::newRow("no width: one line") << 0.0 << three << QSizeF(346, 20)
                                        << Frames { { 10, 5, 120, 20 }, { 138, 5, 100, 20 }, { 246, 5, 110, 20 } };
    // An item wider than the line is neither shrunk nor given an empty line above it, and the
    // measured width stays the proposed 240.
    QTest::newRow("a lone wide one stays whole")
        << 240.0 << Sizes { { 300, 20 } } << QSizeF(240, 20) << Frames { { 10, 5, 300, 20 } };
    // 50 + 8 + 300 is over 240, so the wide item takes a line to itself and the next one wraps
    // again: 20 + 8 + 30 + 8 + 10 = 76 high, the last at y = 33 + 30 + 8 = 71.
    QTest::newRow("a wide one after another goes below")
        << 240.0 << Sizes { { 50, 20 }, { 300, 30 }, { 40, 10 } } << QSizeF(240, 76)
        << Frames { { 10, 5, 50, 20 }, { 10, 33, 300, 30 }, { 10, 71, 40, 10 } };
    // Items keep their own heights and align at the top. The next line starts below the highest,
    // at y = 5 + 30 + 8 = 43, not below the first.
    QTest::newRow("the line is as high as its highest")
        << 240.0 << Sizes { { 100, 10 }, { 100, 30 }, { 100, 20 } } << QSizeF(240, 58)
        << Frames { { 10, 5, 100, 10 }, { 118, 5, 100, 30 }, { 10, 43, 100, 20 } };
    // 120 + 8 + 100 is exactly 228: an item that just fits must not wrap.
    QTest::newRow("exactly full") << 228.0 << Sizes { { 120, 20 }, { 100, 20 } } << QSizeF(228, 20)
                                  << Frames { { 10, 5, 120, 20 }, { 138, 5, 100, 20 } };
    // With no items the height is 0, with no gap counted, while the proposed width is kept.
    QTest::newRow("nothing") << 240.0 << Sizes() << QSizeF(240, 0) << Frames();
}

void TestAccessView::wrapRowMeasuresAndPlaces()
{
    QFETCH(double, width);
    QFETCH(Sizes, sizes);
    QFETCH(QSizeF, size);
    QFETCH(Frames, frames);
    const std::optional<qreal> proposed = width > 0 ? std::optional<qreal>(width) : std::nullopt;
    QCOMPARE(VLWrapRow::sizeThatFits(proposed, sizes, 8), size);
    // The bounds have the expected size, so placing is checked apart from what sizeThatFits()
    // returned.
    QCOMPARE(VLWrapRow::place(QRectF(QPointF(10, 5), size), sizes, 8), frames);
}

void TestAccessView::wrapRowLaysOutWidgets()
{
    QWidget box;
    auto *row = new VLWrapRow(8, &box);
    QList<QWidget *> children;
    for (const int width : { 120, 60, 100, 110 }) {
        auto *child = new QWidget(&box);
        child->setFixedSize(width, 20);
        row->addWidget(child);
        children << child;
    }
    // A hidden widget takes no place.
    children.at(1)->hide();
    QVERIFY(row->hasHeightForWidth());
    // This height would be 48 even if the hidden widget counted: 120 and 60 on one line, 100 and
    // 110 on the next. The size hint tells the cases apart, as it would then be 414 instead of
    // 346, and so does the place of the third child.
    QCOMPARE(row->heightForWidth(240), 48);
    QCOMPARE(row->sizeHint(), QSize(346, 20));
    // The least width is that of the widest widget, 120, since the others can wrap below it.
    QCOMPARE(row->minimumSize(), QSize(120, 20));
    // The box is never shown, so the layout is run by hand with the size measured above.
    row->setGeometry(QRect(0, 0, 240, 48));
    QCOMPARE(children.at(0)->geometry(), QRect(0, 0, 120, 20));
    QCOMPARE(children.at(2)->geometry(), QRect(128, 0, 100, 20));
    QCOMPARE(children.at(3)->geometry(), QRect(0, 28, 110, 20));
}

void TestAccessView::anyButtonStyleSwitchesTheButtonsStyle()
{
    QPushButton button(QStringLiteral("Open setting"));
    button.ensurePolished();
    AnyButtonStyle::primary().apply(&button);
    QVERIFY(styled(&button, VLPrimaryButtonStyle::vlPrimary()));
    QVERIFY(button.graphicsEffect()); // the primary style's glow
    QCOMPARE(button.font().weight(), QFont::DemiBold);

    // Changing to the secondary style must also take away what the primary one added: the glow
    // goes and the weight changes.
    AnyButtonStyle::secondary().apply(&button);
    QVERIFY(styled(&button, VLSecondaryButtonStyle::vlSecondary()));
    QVERIFY(!button.graphicsEffect());
    QCOMPARE(button.font().weight(), QFont::Medium);

    // Back again, and applying the same style twice leaves one glow.
    AnyButtonStyle::primary().apply(&button);
    QGraphicsEffect *glow = button.graphicsEffect();
    AnyButtonStyle::primary().apply(&button);
    // Without this check two null pointers would compare equal and the test would pass with no
    // glow at all.
    QVERIFY(glow);
    QCOMPARE(button.graphicsEffect(), glow);
}

void TestAccessView::compactLeavesTheTitleOut_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("first");
    QTest::newRow("full") << false << QStringLiteral("title");
    QTest::newRow("compact") << true << QStringLiteral("intro");
}

// Looks at the first item of the view's layout, so a title that was merely hidden would still be
// found there and fail the compact case.
void TestAccessView::compactLeavesTheTitleOut()
{
    QFETCH(bool, compact);
    QFETCH(QString, first);
    VLAccessView *view = panel(compact);
    QVERIFY(view);
    QCOMPARE(view->objectName(), QStringLiteral("vl.access"));
    QLayoutItem *top = view->layout()->itemAt(0);
    QVERIFY(top && top->widget());
    QCOMPARE(top->widget()->objectName(), first);
    QCOMPARE(in<VLLabel>(view, "intro")->text(), VLAccess::t(QStringLiteral("access.intro")));
    if (!compact)
        QCOMPARE(in<VLLabel>(view, "title")->text(), QStringLiteral("Environment permissions"));
    QCOMPARE(in<VLLabel>(view, "footnote")->text(), QStringLiteral("Apple requirement — once."));
}

void TestAccessView::emptyModelIsStillChecking()
{
    VLAccessView *view = panel();
    QVERIFY(view);
    // Clears what the first refresh brought in, so the panel is back to a model without items
    // although it isn't busy.
    view->model()->setItems({});
    auto *summary = in<VLAccessSymbolLabel>(view, "summary");
    QCOMPARE(summary->text(), QStringLiteral("Checking…"));
    QCOMPARE(summary->symbol(), QStringLiteral("hourglass"));
    QCOMPARE(summary->color(), Look::dimColor().resolve(VLEnvironment::isDark(view)));
    // isVisibleTo() asks whether the row would show if the view did, so a row hidden itself or
    // through a parent counts as hidden. Row widgets may outlive their items; being hidden is
    // enough.
    for (VLAccessRow *row : view->findChildren<VLAccessRow *>())
        QVERIFY(!row->isVisibleTo(view));
    QVERIFY(in<QWidget>(view, "rows")->isVisibleTo(view));
    // panel() was given no callback here, and then the button is not created at all, as opposed to
    // hidden.
    QVERIFY(!in<QPushButton>(view, "done"));
}

// "restart" also decides the install button, which is expected exactly when restart is not.
// "openPrimary" picks the style of the button for Full Disk Access, which itself is visible in all
// four states.
void TestAccessView::agentBlock_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("good"); // status colour: good, else warn
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("how");
    QTest::addColumn<bool>("restart"); // else install
    QTest::addColumn<bool>("openPrimary");
    QTest::addColumn<bool>("reveal");

    QTest::newRow("not installed") << false << false << false << "agent not installed" << false << "unknown" << true
                                   << false << false << false;
    // An agent that is installed but not running still gets the install button, not restart. Its
    // bundle exists, so it can be revealed.
    QTest::newRow("not running") << true << false << false << "agent not running" << false << "unknown" << true << false
                                 << false << true;
    // The one state where opening the settings is the next step, hence the one with the primary
    // style on that button.
    QTest::newRow("running without access")
        << true << true << false << "give the agent Full Disk Access: “+” → Applications → Orlin Agent" << false
        << "not granted" << true << true << true << true;
    // The bundle is on disk here too, yet there is no reveal button: with access granted, neither
    // it nor the how-to text is shown.
    QTest::newRow("ready") << true << true << true << "running, access granted" << true << "granted" << false << true
                           << false << false;
}

void TestAccessView::agentBlock()
{
    QFETCH(bool, installed);
    QFETCH(bool, running);
    QFETCH(bool, fullDisk);
    QFETCH(QString, status);
    QFETCH(bool, good);
    QFETCH(QString, badge);
    QFETCH(bool, how);
    QFETCH(bool, restart);
    QFETCH(bool, openPrimary);
    QFETCH(bool, reveal);
    // "Show in Finder" needs the app on disk.
    if (installed)
        QVERIFY(QDir().mkpath(VLAgent::home() + QStringLiteral("/Applications/Orlin Agent.app")));

    VLAccessView *view = panel();
    QVERIFY(view);
    view->model()->setAgent(agent(installed, running, fullDisk));
    const bool dark = VLEnvironment::isDark(view);
    auto *line = in<VLLabel>(view, "agentStatus");
    QCOMPARE(line->text(), status);
    QCOMPARE(line->inkColor(), (good ? VLTokens::status().good : VLTokens::status().warn).resolve(dark));
    QCOMPARE(in<VLAccessSymbolLabel>(view, "agentBadge")->text(), badge);
    QCOMPARE(in<QWidget>(view, "agentHow")->isVisibleTo(view), how);
    // No note has been set yet. The same label must appear once setNote() is called below.
    QCOMPARE(in<QWidget>(view, "agentNote")->isVisibleTo(view), false);
    QCOMPARE(in<QPushButton>(view, "restart")->isVisibleTo(view), restart);
    QCOMPARE(in<QPushButton>(view, "install")->isVisibleTo(view), !restart);
    // Styles are checked on both buttons whichever is visible, because they belong to the button
    // and not to the state.
    QVERIFY(styled(in<QPushButton>(view, "install"), VLPrimaryButtonStyle::vlPrimary()));
    QVERIFY(styled(in<QPushButton>(view, "restart"), VLSecondaryButtonStyle::vlSecondary()));
    auto *open = in<QPushButton>(view, "openFullDisk");
    QVERIFY(open->isVisibleTo(view));
    QVERIFY(styled(open,
        openPrimary ? static_cast<QStyle *>(VLPrimaryButtonStyle::vlPrimary())
                    : VLSecondaryButtonStyle::vlSecondary()));
    QCOMPARE(in<QPushButton>(view, "reveal")->isVisibleTo(view), reveal);

    // An install's failure shows under the agent in the bad colour.
    view->model()->setNote(QStringLiteral("сборка агента не удалась: b · c · d"));
    QVERIFY(in<QWidget>(view, "agentNote")->isVisibleTo(view));
    QCOMPARE(in<VLLabel>(view, "agentNote")->text(), QStringLiteral("сборка агента не удалась: b · c · d"));
    QCOMPARE(in<VLLabel>(view, "agentNote")->inkColor(), VLTokens::status().bad.resolve(dark));
}

void TestAccessView::rowsLeaveTheAgentOutAndOpenTheirPanes()
{
    VLAccessView *view = panel();
    QVERIFY(view);
    // The first item is the agent's own Full Disk Access, which the agent block shows, and the
    // second is the local network item looked up below. Its state is changed to have one granted
    // row to look at.
    QList<VLAccessItem> items
        = VLAccess::overview(agent(true, true, true), QHash<QString, VLAccessReport>(), std::nullopt);
    items[1].state = VLAccessState::granted;
    view->model()->setItems(items);

    QList<VLAccessRow *> shown;
    for (VLAccessRow *row : view->findChildren<VLAccessRow *>()) {
        if (row->isVisibleTo(view))
            shown << row;
    }
    // Every row but the agent's own, in list order.
    QCOMPARE(shown.size(), 60);
    // Row i must hold item i + 1, as item 0 has no row. This checks the order too, since
    // findChildren() goes through siblings in child order.
    for (qsizetype i = 0; i < shown.size(); ++i)
        QCOMPARE(shown.at(i)->item(), items.at(i + 1));
    // Dividers between rows only.
    int dividers = 0;
    // A visible divider adds 1, a hidden one 0: 60 rows have 59 places between them.
    for (VLAccessRow *row : shown)
        dividers += in<QWidget>(row, "divider")->isVisibleTo(view);
    QCOMPARE(dividers, 59);

    // Rodor's local network row: granted here, with the Local Network note.
    auto *lan = view->findChild<VLAccessRow *>(QStringLiteral("localNetwork|app.orlin.os"));
    QVERIFY(lan && lan->isVisibleTo(view));
    QCOMPARE(in<VLLabel>(lan, "name")->text(), QStringLiteral("Local Network"));
    QCOMPARE(in<VLLabel>(lan, "for")->text(), QStringLiteral("· for Rodor Орлина"));
    QCOMPARE(in<VLLabel>(lan, "why")->text(), QStringLiteral("the phone finds the Mac on home Wi-Fi"));
    QVERIFY(in<QWidget>(lan, "detail")->isVisibleTo(view));
    QCOMPARE(in<VLLabel>(lan, "detail")->text(), VLAccess::t(QStringLiteral("access.lan.note")));
    QCOMPARE(in<VLAccessSymbolLabel>(lan, "badge")->text(), QStringLiteral("granted"));
    QCOMPARE(in<VLAccessSymbolLabel>(lan, "badge")->symbol(), QStringLiteral("checkmark.circle.fill"));
    QVERIFY(in<VLAccessSymbolLabel>(lan, "badge")->width() >= 96);

    // Each row opens its kind's pane, the notifications pane at the app's own settings.
    auto *notifications = view->findChild<VLAccessRow *>(QStringLiteral("notifications|app.orlin.korvid"));
    QVERIFY(notifications);
    QTest::mouseClick(in<QPushButton>(notifications, "open"), Qt::LeftButton);
    QTest::mouseClick(in<QPushButton>(lan, "open"), Qt::LeftButton);
    // The double records addresses in the order of the clicks. The notifications address carries
    // the app's identifier, while the local network one names only the pane.
    QCOMPARE(m_services->settings.opened,
        QStringList({ QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension"
                                     "?id=app.orlin.korvid"),
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork") }));

    // A shorter list hides the rows it no longer has.
    view->model()->setItems(items.mid(0, 3));
    shown.clear();
    for (VLAccessRow *row : view->findChildren<VLAccessRow *>()) {
        if (row->isVisibleTo(view))
            shown << row;
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.first()->item().id(), QStringLiteral("localNetwork|app.orlin.os"));
    // The first of two rows has no divider, so a divider belongs to the row below it and not to
    // the one above.
    QVERIFY(!in<QWidget>(shown.first(), "divider")->isVisibleTo(view));
}

void TestAccessView::footerCountsWhatIsLeft()
{
    VLAccessView *view = panel();
    QVERIFY(view);
    auto *summary = in<VLAccessSymbolLabel>(view, "summary");
    const bool dark = VLEnvironment::isDark(view);
    const QString agentBundle = QLatin1String(VLAccess::agentBundle);

    // Only the agent's own row: no rows shown, yet it counts.
    view->model()->setItems(
        { { VLAccessKind::fullDisk, agentBundle, QStringLiteral("Агент среды"), VLAccessState::notDetermined, {} } });
    QCOMPARE(summary->text(), QStringLiteral("Left to enable: 1"));
    QCOMPARE(summary->symbol(), QStringLiteral("exclamationmark.circle.fill"));
    QCOMPARE(summary->color(), VLTokens::status().warn.resolve(dark));

    // No reports are given, so this is the list that fills 60 rows in the rows test; 49 of its
    // items count as left.
    view->model()->setItems(
        VLAccess::overview(agent(true, true, true), QHash<QString, VLAccessReport>(), std::nullopt));
    QCOMPARE(summary->text(), QStringLiteral("Left to enable: 49"));

    // Local Network never counts.
    view->model()->setItems(
        { { VLAccessKind::fullDisk, agentBundle, QStringLiteral("Агент среды"), VLAccessState::granted, {} },
            { VLAccessKind::localNetwork, QStringLiteral("app.orlin.os"), QStringLiteral("Rodor Орлина"),
                VLAccessState::unknown, {} } });
    QCOMPARE(summary->text(), QStringLiteral("All permissions in place"));
    QCOMPARE(summary->symbol(), QStringLiteral("checkmark.seal.fill"));
    QCOMPARE(summary->color(), VLTokens::status().good.resolve(dark));

    // The language is set before the new panel is built. That call deletes the first panel, so
    // view and summary must not be used from here on. A denied item counts as left, just like one
    // not determined.
    VLAccess::setLanguage(QStringLiteral("ru"));
    auto *ru = panel();
    QVERIFY(ru);
    ru->model()->setItems(
        { { VLAccessKind::fullDisk, agentBundle, QStringLiteral("Агент среды"), VLAccessState::denied, {} } });
    QCOMPARE(in<VLAccessSymbolLabel>(ru, "summary")->text(), QStringLiteral("Осталось включить: 1"));
}

// Sets the busy flag by hand, with no work behind it, so the state lasts until the test clears it.
void TestAccessView::busyDisablesWhatWouldStartWork()
{
    bool done = false;
    // Giving a callback is what makes the "done" button exist. It holds a reference to a local
    // variable, so it may run only while this function does.
    VLAccessView *view = panel(false, [&done] { done = true; });
    QVERIFY(view);
    QVERIFY(!in<QWidget>(view, "busy")->isVisibleTo(view));
    view->model()->setBusy(true);
    QVERIFY(in<QWidget>(view, "busy")->isVisibleTo(view));
    QVERIFY(!in<QPushButton>(view, "recheck")->isEnabled());
    // Being enabled does not depend on being visible, so install and restart are both checked
    // although the panel shows one of them at a time.
    QVERIFY(!in<QPushButton>(view, "install")->isEnabled());
    QVERIFY(!in<QPushButton>(view, "restart")->isEnabled());
    // Opening the settings and closing the panel start no work in the model, so both stay usable
    // while it is busy.
    QVERIFY(in<QPushButton>(view, "openFullDisk")->isEnabled());
    auto *doneButton = in<QPushButton>(view, "done");
    QVERIFY(doneButton && doneButton->isEnabled());
    QVERIFY(styled(doneButton, VLPrimaryButtonStyle::vlPrimary()));
    QVERIFY(styled(in<QPushButton>(view, "recheck"), VLSecondaryButtonStyle::vlSecondary()));
    QTest::mouseClick(doneButton, Qt::LeftButton);
    QVERIFY(done);

    view->model()->setBusy(false);
    QVERIFY(in<QPushButton>(view, "recheck")->isEnabled());
    QVERIFY(!in<QWidget>(view, "busy")->isVisibleTo(view));
}

void TestAccessView::buttonsReachModelSettingsAndFileManager()
{
    const QString app = VLAgent::home() + QStringLiteral("/Applications/Orlin Agent.app");
    QVERIFY(QDir().mkpath(app));
    VLAccessView *view = panel();
    QVERIFY(view);
    // Running without access is the state in which the reveal button shows for an installed agent.
    view->model()->setAgent(agent(true, true, false));

    QTest::mouseClick(in<QPushButton>(view, "openFullDisk"), Qt::LeftButton);
    QCOMPARE(m_services->settings.opened,
        QStringList { QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles") });
    QTest::mouseClick(in<QPushButton>(view, "reveal"), Qt::LeftButton);
    QCOMPARE(m_services->workspace.revealed, QStringList { app });

    // Checking again refreshes: busy until the full list is in.
    QTest::mouseClick(in<QPushButton>(view, "recheck"), Qt::LeftButton);
    // The click handler runs inside mouseClick(), so the flag must already be set here, before the
    // event loop gets a turn to finish the refresh.
    QVERIFY(view->model()->busy());
    QVERIFY(!in<QPushButton>(view, "recheck")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!view->model()->busy(), 10000);
    QCOMPARE(view->model()->items().size(), 61);
}

// Gives four rows, from "en-light" to "ru-dark". The tag also becomes part of the picture's file
// name, so it must be unique and fit for a file name.
void TestAccessView::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (const QString &language : { QStringLiteral("en"), QStringLiteral("ru") }) {
        for (const bool dark : { false, true })
            QTest::newRow(qPrintable(language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))))
                << language << dark;
    }
}

// Doesn't use panel(), because the colour scheme, margins and fixed width have to be in place
// before the host is first shown.
void TestAccessView::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    VLAccess::setLanguage(language);
    QVERIFY(QDir().mkpath(VLAgent::home() + QStringLiteral("/Applications/Orlin Agent.app")));

    // The window's least width, less the host's margins.
    const int width = 460;
    m_host = std::make_unique<QWidget>();
    VLEnvironment::setColorScheme(m_host.get(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *layout = new QVBoxLayout(m_host.get());
    // Leaves the panel 460 - 20 - 20 = 420 to lay itself out in.
    layout->setContentsMargins(20, 20, 20, 20);
    auto *view = new VLAccessView(false, [] {});
    layout->addWidget(view);
    m_host->setAutoFillBackground(true);
    QPalette palette = m_host->palette();
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(236, 236, 236));
    m_host->setPalette(palette);
    m_host->setFixedWidth(width);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // The values below must come after the first refresh, or its result would replace them.
    QTRY_VERIFY_WITH_TIMEOUT(!view->model()->busy(), 10000);

    // A panel with a bit of everything: an agent without access and a failed build, every state.
    view->model()->setAgent(agent(true, true, false));
    view->model()->setNote(QStringLiteral("сборка агента не удалась: b · c · d"));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // The key is the app's bundle identifier, repeated inside the report. One app reports three
    // different states, so the picture has more than one kind of badge.
    const QHash<QString, VLAccessReport> reports {
        { QStringLiteral("app.orlin.dralen"),
            { QStringLiteral("app.orlin.dralen"), QStringLiteral("Дрален"), when,
                { { QStringLiteral("accessibility"), QStringLiteral("granted") },
                    { QStringLiteral("screen"), QStringLiteral("denied") },
                    { QStringLiteral("automation"), QStringLiteral("notDetermined") } },
                QMap<QString, QDateTime> { { QStringLiteral("screen"), when } }, std::nullopt } },
    };
    const QList<VLAccessItem> all = VLAccess::overview(view->model()->agent(), reports, std::nullopt);
    // Nine items keep the picture short; the agent's own is among them and gets no row.
    view->model()->setItems(all.mid(0, 9));
    // Rows settle their layout at their width: the height follows.
    for (int pass = 0; pass < 3; ++pass) {
        // Drops the sizes the layout has cached, so the height is worked out from the rows as the
        // last pass left them. The wait lets pending layout events run before the next pass.
        m_host->layout()->invalidate();
        m_host->setFixedHeight(m_host->layout()->totalHeightForWidth(width));
        QTest::qWait(20);
    }

    const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    const QImage image = m_host->grab().toImage();
    // A folder that could not be made shows up here, since saving into it fails.
    QVERIFY(image.save(
        dir + QStringLiteral("/access-panel-") + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".png")));
    // Pixel (4, 4) lies in the host's margin, where only the background shows. Its lightness is
    // about 0.12 for the dark colour and 0.93 for the light one, so 0.5 tells them apart.
    QCOMPARE(image.pixelColor(4, 4).lightnessF() < 0.5, dark);

    QCOMPARE(m_host->width(), width);
    // right() is the last column inside the widget, x + width - 1, hence the strict comparison.
    QVERIFY(view->geometry().right() < m_host->width());
    // Every text fits its label: wrapped, not cut off, inside its parent.
    const QList<VLLabel *> labels = view->findChildren<VLLabel *>();
    for (VLLabel *label : labels) {
        if (!label->isVisibleTo(view) || label->text().isEmpty())
            continue;
        // A wrapped label's need depends on the width it was given: a narrower one needs more
        // lines. One pixel less is accepted below for rounding.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed - 1, qPrintable(label->text()));
        QVERIFY2(label->geometry().right() <= label->parentWidget()->width(), qPrintable(label->text()));
        if (!label->wordWrap())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    }
    for (QPushButton *button : view->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(view))
            continue;
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        // Buttons sit at different depths, so the right edge is mapped into the view before it is
        // compared with the view's width.
        QVERIFY2(button->mapTo(view, QPoint(button->width(), 0)).x() <= view->width(), qPrintable(button->text()));
    }
}

// Widgets need a full application object, which this macro creates.
QTEST_MAIN(TestAccessView)
#include "tst_accessview.moc"
