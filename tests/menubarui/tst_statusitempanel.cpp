#include "Velmora/menubar/StatusItem.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/IconController.h"
#include "Velmora/menubar/MenuPanel.h"
#include "Velmora/menubar/MenuPanelView.h"
#include "Velmora/ui/SymbolIcons.h"
#include "platform/Bundle.h"
#include "platform/PreferredLanguages.h"
#include "platform/UserDefaults.h"
#include "support/FakeBarColors.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeNotifications.h"
#include "support/TestHome.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

const QString bundle = QStringLiteral("app.orlin.parcelo");

VLMenuModel sample()
{
    return VLMenuModel({ VLMenuEntry::action(QStringLiteral("Send files…")) }, true, false);
}

QMenu *classic()
{
    auto *menu = new QMenu;
    menu->addAction(VLStatusItem::item(QStringLiteral("Classic"), QString(), std::nullopt, true, [] {}));
    return menu;
}

QMenu *quick()
{
    auto *menu = new QMenu;
    menu->addAction(VLStatusItem::item(QStringLiteral("Quick"), QString(), std::nullopt, true, [] {}));
    return menu;
}

} // namespace

// The status item's panel mode: a menu model turns clicks on the tray icon into the drop-down
// panel, a quick menu takes the right click, and clearing the model brings the classic menu back.
class TestStatusItemPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelDetachesTheClassicMenuAndClicksToggleThePanel();
    void clearingTheModelRestoresTheClassicMenu();
    void quickMenuSetBeforeTheModelTakesTheRightClick();
    void pressOnTheIconWhileOpenOnlyCloses();
    void openActionTogglesThePanel();

private:
    std::unique_ptr<VLStatusItem> make();

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeNotifications> m_notices;
    std::unique_ptr<FakeGlobalHotKeys> m_keys;
    std::unique_ptr<FakeBarColors> m_bar;
};

void TestStatusItemPanel::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestStatusItemPanel::init()
{
    m_home = std::make_unique<TestHome>();
    m_notices = std::make_unique<FakeNotifications>();
    m_keys = std::make_unique<FakeGlobalHotKeys>();
    GlobalHotKeys::setForTesting(m_keys.get());
    m_bar = std::make_unique<FakeBarColors>();
    BarColors::setForTesting(m_bar.get());
    VLHub::resetForTesting();
    VLMenuBar::resetRootForTesting();
    Bundle main;
    main.identifier = bundle;
    Bundle::setMain(main);
    UserDefaults::setStandardDomain(bundle);
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("en-GB") });
    QCursor::setPos(QPoint(500, 5));
}

void TestStatusItemPanel::cleanup()
{
    VLMenuBarIcon::waitForRecords();
    PreferredLanguages::setForTesting(std::nullopt);
    GlobalHotKeys::setForTesting(nullptr);
    m_keys.reset();
    BarColors::setForTesting(nullptr);
    m_bar.reset();
    m_notices.reset();
    m_home.reset();
    VLHub::resetForTesting();
    VLMenuBar::resetRootForTesting();
}

std::unique_ptr<VLStatusItem> TestStatusItemPanel::make()
{
    auto item
        = std::make_unique<VLStatusItem>(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::green);
    item->setMenu(classic);
    return item;
}

void TestStatusItemPanel::modelDetachesTheClassicMenuAndClicksToggleThePanel()
{
    auto item = make();
    QCOMPARE(item->item()->menu(), item->attachedMenu());
    item->setMenuModel(sample);
    QVERIFY(item->panel());
    QVERIFY(!item->item()->menu());
    QVERIFY(!item->item()->tray()->contextMenu());
    QCOMPARE(item->panel()->anchor(), item->item());

    // A left click on the icon opens the panel under it; the next one closes it.
    emit item->item()->tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(item->panel()->isOpen());
    QCOMPARE(item->panel()->store()->model().entries.size(), size_t(1));
    QTRY_VERIFY(item->panel()->window()->isVisible());
    emit item->item()->tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!item->panel()->isOpen());
    // Without a quick menu a right click toggles the panel too.
    emit item->item()->tray()->activated(QSystemTrayIcon::Context);
    QVERIFY(item->panel()->isOpen());
    // A new builder is used at the next opening, by the same panel.
    VLMenuPanel *panel = item->panel();
    item->setMenuModel([] { return VLMenuModel({}, false, true); });
    QCOMPARE(item->panel(), panel);
    item->panel()->close();
    item->item()->performClick();
    QVERIFY(item->panel()->store()->model().entries.empty());
    QVERIFY(item->panel()->store()->model().searchable);
}

void TestStatusItemPanel::clearingTheModelRestoresTheClassicMenu()
{
    auto item = make();
    item->setMenuModel(sample);
    item->item()->performClick();
    QVERIFY(item->panel()->isOpen());
    QPointer<VLMenuWindow> window = item->panel()->window();
    item->setMenuModel({});
    QVERIFY(!item->panel());
    QVERIFY(!window || !window->isVisible());
    QCOMPARE(item->item()->menu(), item->attachedMenu());
    QCOMPARE(item->item()->tray()->contextMenu(), item->attachedMenu());
    // Empty until it opens; then filled from the classic builder.
    QVERIFY(item->attachedMenu()->actions().isEmpty());
    emit item->attachedMenu()->aboutToShow();
    QCOMPARE(item->attachedMenu()->actions().size(), 1);
    QCOMPARE(item->attachedMenu()->actions().first()->text(), QStringLiteral("Classic"));
}

void TestStatusItemPanel::quickMenuSetBeforeTheModelTakesTheRightClick()
{
    auto item = make();
    item->setQuickMenu(quick);
    QVERIFY(!item->panel());
    item->setMenuModel(sample);
    QVERIFY(item->panel()->onRightClick);
    // The tray opens the quick menu on a right click; it is built anew each time.
    QMenu *menu = item->item()->tray()->contextMenu();
    QVERIFY(menu);
    QVERIFY(menu != item->attachedMenu());
    item->item()->performClick();
    QVERIFY(item->panel()->isOpen());
    emit menu->aboutToShow();
    QVERIFY(!item->panel()->isOpen());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Quick"));
    // A Control-click pops the quick menu up and never opens the panel.
    item->panel()->clicked(true);
    QVERIFY(!item->panel()->isOpen());
    QTRY_VERIFY(menu->isVisible());
    menu->hide();

    item->setQuickMenu({});
    QVERIFY(!item->panel()->onRightClick);
    QVERIFY(!item->item()->tray()->contextMenu());
    item->panel()->clicked(true);
    QVERIFY(item->panel()->isOpen());
}

// The press on the icon closes the pop-up before the icon's own click arrives: that click must
// not open it again.
void TestStatusItemPanel::pressOnTheIconWhileOpenOnlyCloses()
{
    auto item = make();
    item->setMenuModel(sample);
    emit item->item()->tray()->activated(QSystemTrayIcon::Trigger);
    VLMenuPanel *panel = item->panel();
    QVERIFY(panel->isOpen());
    VLMenuWindow *window = panel->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -10));
    QVERIFY(!window->isVisible());
    QVERIFY(!panel->isOpen());
    emit item->item()->tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!panel->isOpen());
    // A later click opens it again.
    QTest::qWait(500);
    emit item->item()->tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(panel->isOpen());
}

void TestStatusItemPanel::openActionTogglesThePanel()
{
    auto item = make();
    item->setMenuModel(sample);
    item->bar()->setTimingForTesting(50, 10);
    item->bar()->peek();
    QTRY_VERIFY(item->panel()->isOpen());
    item->bar()->peek();
    QTRY_VERIFY(!item->panel()->isOpen());
}

QTEST_MAIN(TestStatusItemPanel)
#include "tst_statusitempanel.moc"
