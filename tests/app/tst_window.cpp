/*
 * Drives the real widgets of the window and checks what they show after clicks, published scans
 * and changes of look. Tests of the whole window go through root(), which builds a RootView on the
 * process-wide AirDropState and GlassLook; others build a MainView on their own state and sender,
 * so nothing carries over. Calls that would leave the app end in test doubles, which record them
 * and can be told to fail. The temporary home and the doubles live for the whole run, while the
 * sharing fake and the window are renewed for each test, so tests that change shared objects have
 * to put them back.
 */
#include "OrlinGlass/AuroraBackground.h"
#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/SegmentedPicker.h"
#include "OrlinGlass/VisualEffect.h"
#include "Parcelo/main/AppAurora.h"
#include "Parcelo/main/DiagnosticsList.h"
#include "Parcelo/main/GlassSection.h"
#include "Parcelo/main/MainView.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/WindowStyle.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/OpenDownloads.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/ui/AboutView.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/StatusDot.h"
#include "platform/Bundle.h"
#include "support/FakeSharingService.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Builds a finished scan in which a level's position decides its check: { ok, ok, ok, bad } makes
// "fw" the bad one. A shorter list leaves out the last checks; more than six levels would run past
// ids.
ScanResult scan(Visibility vis, const QList<Level> &levels)
{
    static const QStringList ids { QStringLiteral("vis"), QStringLiteral("wifi"), QStringLiteral("bt"),
        QStringLiteral("fw"), QStringLiteral("hot"), QStringLiteral("focus") };
    ScanResult result;
    result.vis = vis;
    result.known = true;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        Check c;
        c.id = ids.at(i);
        c.title = c.id;
        c.level = levels.at(i);
        result.checks << c;
    }
    return result;
}

// Searches the whole tree below parent by object name. A missing child or a wrong type ends the
// run through qFatal, so callers use the result without a null check.
template<typename T = QWidget> T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace

// The window's root, its tabs and the home screen, offscreen, on the shared state objects.
class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsOnHome();
    void tabsSwitchPages_data();
    void tabsSwitchPages();
    void tabSwitcherWidth_data();
    void tabSwitcherWidth();
    void themeSetsScheme_data();
    void themeSetsScheme();
    void aboutWithoutVersionOrIcon();
    void homeComesBackTheSame();
    void headerBeforeAndAfterTheFirstScan();
    void checkButtonRefreshes();
    void newVisibilityClearsTheNoteAtOnce();
    void noteOnlyWhenPresent();
    void openDownloadsOpensTheFolder();
    void buttonsNothingOpensSayWhyInTheNote();
    void glassLevelDecidesBlurAndBase();
    void glowCentresOnANonSquareArea();
    void sectionTitleIsUpperCase();

private:
    RootView &root();

    // Members are destroyed in reverse order, so the window goes first and the temporary home
    // last, in line with cleanup() and cleanupTestCase().
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
    std::unique_ptr<FakeSharing> m_sharing;
    std::unique_ptr<RootView> m_root;
};

void TestWindow::initTestCase()
{
    // Fixed to English, because the tests compare literal texts.
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>(); // before the shared objects read their stores
    // Set before the tests first use GlassLook::shared(), so that the look does not start out
    // under another prefix.
    GlassLook::setKeyPrefix(QStringLiteral("airdrop."));
    m_services = std::make_unique<ServiceDoubles>();
}

void TestWindow::cleanupTestCase()
{
    // Reverse of the order in initTestCase(): the doubles go while the temporary home still
    // exists.
    m_services.reset();
    m_home.reset();
}

void TestWindow::init()
{
    m_sharing = std::make_unique<FakeSharing>();
}

void TestWindow::cleanup()
{
    // The window goes before the sharing fake it may still use. Theme and bundle are process-wide,
    // so they return to neutral values for the next test or data row.
    m_root.reset();
    m_sharing.reset();
    GlassLook::shared().setTheme(QStringLiteral("system"));
    Bundle::setMain({});
}

RootView &TestWindow::root()
{
    // Built on first use, so tests with their own MainView open no second window, and a test that
    // resets m_root gets a fresh one from the next call. It is shown here because isVisible() is
    // false for every child of a hidden window.
    if (!m_root) {
        m_root = std::make_unique<RootView>();
        m_root->resize(540, 640);
        m_root->show();
    }
    return *m_root;
}

void TestWindow::startsOnHome()
{
    QCOMPARE(root().tab(), 0);
    QVERIFY(root().home()->isVisible());
    QVERIFY(!root().appearance()->isVisible());
    QVERIFY(!root().about()->isVisible());
    QCOMPARE(root().tabs()->selected().toInt(), 0);
    QCOMPARE(root().tabs()->segment(0)->text(), QStringLiteral("Home"));
    QCOMPARE(root().tabs()->segment(1)->text(), QStringLiteral("Appearance"));
    QCOMPARE(root().tabs()->segment(2)->text(), QStringLiteral("About"));
}

void TestWindow::tabsSwitchPages_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("shown");
    QTest::newRow("home") << 0 << "home";
    QTest::newRow("appearance") << 1 << "section.appearance";
    QTest::newRow("about") << 2 << "about";
    // An out-of-range tab shows the last page instead of leaving the window empty.
    QTest::newRow("any other value is About") << 7 << "about";
}

void TestWindow::tabsSwitchPages()
{
    QFETCH(int, tab);
    QFETCH(QString, shown);
    root().setTab(tab);
    // Compares every page, not just the expected one, so two pages shown at once would fail as
    // well.
    for (QWidget *page : { static_cast<QWidget *>(root().home()), static_cast<QWidget *>(root().appearance()),
             static_cast<QWidget *>(root().about()) })
        QCOMPARE(page->isVisible(), page->objectName() == shown);
    QVERIFY(root().appearance()->findChild<QWidget *>(QStringLiteral("glass.settings")));
}

void TestWindow::tabSwitcherWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("expected");
    QTest::newRow("wide window: 360 at most") << 540 << 360;
    QTest::newRow("narrow window: the available width") << 300 << 300;
}

void TestWindow::tabSwitcherWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, expected);
    // Without this the window's own minimum could stop resize() from reaching the 300 of the
    // narrow row.
    root().setMinimumSize(0, 0);
    root().resize(windowWidth, 640);
    // Layout changes may arrive through posted events, so the width is polled. The switcher takes
    // the smaller of the window width and 360, and stays centred.
    QTRY_COMPARE(root().tabs()->width(), expected);
    QCOMPARE(root().tabs()->geometry().center().x(), root().rect().center().x());
}

void TestWindow::themeSetsScheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("scheme"); // -1: none, the window follows the system
    QTest::newRow("light") << "light" << int(Look::ColorScheme::Light);
    QTest::newRow("dark") << "dark" << int(Look::ColorScheme::Dark);
    QTest::newRow("system") << "system" << -1;
    // A word that is not a known theme behaves like "system" and forces no scheme.
    QTest::newRow("unknown word") << "sepia" << -1;
}

void TestWindow::themeSetsScheme()
{
    QFETCH(QString, theme);
    QFETCH(int, scheme);
    // The window has to exist before the theme changes: this tests that an open window follows the
    // change, not that it reads the theme when built.
    root();
    GlassLook::shared().setTheme(theme); // the root follows the look while it is open
    const std::optional<Look::ColorScheme> shown = VLEnvironment::colorScheme(root().home());
    QCOMPARE(shown ? int(*shown) : -1, scheme);
    if (scheme >= 0)
        QCOMPARE(VLEnvironment::isDark(root().home()), scheme == int(Look::ColorScheme::Dark));
    // The static mapping has to agree with what the open window applied.
    QCOMPARE(RootView::preferredScheme(theme).has_value(), scheme >= 0);
}

void TestWindow::aboutWithoutVersionOrIcon()
{
    root().setTab(2);
    VLAboutView *about = root().about();
    // With no short version in the bundle, the page shows the fallback 1.0.
    QVERIFY(about->versionLabel()->text().contains(QStringLiteral("1.0")));
    QCOMPARE(about->nameLabel()->text(), QStringLiteral("Tossline"));
    QCOMPARE(about->textLabel()->text(),
        QStringLiteral("AirDrop helper: visibility, quick sending and “can't see my Mac” diagnostics."));
    QVERIFY(about->isVisible()); // and no icon: the bundle has no icon resource
}

void TestWindow::homeComesBackTheSame()
{
    // The second level belongs to "wifi", so exactly one check is bad and the summary counts one
    // problem.
    AirDropState::shared().publishForTesting(
        scan(Visibility::everyone, { Level::ok, Level::bad, Level::ok, Level::ok, Level::ok, Level::ok }));
    // The choice outlives the window: it is still set on the new RootView below. It is switched
    // off at the end so that later tests do not start with the full list.
    root().home()->diagnostics()->setShowAll(true);
    const QString summary = child<QLabel>(root().home(), "home.summary")->text();
    QCOMPARE(summary, QStringLiteral("Problems: 1"));

    root().setTab(2);
    QVERIFY(!root().home()->isVisible());
    m_root.reset(); // a new window content starts on Home from the shared objects
    QCOMPARE(root().tab(), 0);
    QCOMPARE(child<QLabel>(root().home(), "home.summary")->text(), summary);
    QVERIFY(root().home()->diagnostics()->showAll());
    QCOMPARE(root().home()->diagnostics()->shownIds().size(), 6);
    root().home()->diagnostics()->setShowAll(false);
}

void TestWindow::headerBeforeAndAfterTheFirstScan()
{
    // Declared before the view, which refers to both, so the view is destroyed first.
    AirDropState state;
    Sender sender;
    MainView home(state, sender);
    home.resize(500, 900);
    home.show();
    QCOMPARE(child<QLabel>(&home, "home.summary")->text(), QStringLiteral("Checking…"));
    auto *dot = child<VLStatusDot>(&home, "home.dot");
    // A status colour has a light and a dark variant, so the expected one is resolved for the
    // scheme the dot is drawn in.
    QCOMPARE(dot->color(), WindowStyle::status(WindowStyle::Status::idle).resolve(WindowStyle::dark(dot)));

    // No check is bad and the fourth, "fw", warns, so the summary leads with the visibility and
    // then counts one warning. A bad check would give the "Problems" form seen in
    // homeComesBackTheSame().
    state.publishForTesting(scan(Visibility::everyone, { Level::ok, Level::ok, Level::ok, Level::warn, Level::ok }));
    QCOMPARE(child<QLabel>(&home, "home.summary")->text(), QStringLiteral("Visible: Everyone · warnings: 1"));
    QCOMPARE(dot->color(), WindowStyle::status(WindowStyle::Status::warn).resolve(WindowStyle::dark(dot)));
    QCOMPARE(home.visibilityPicker()->selected().toInt(), int(Visibility::everyone));
    QCOMPARE(child<QLabel>(&home, "visibility.hint")->text(), Visibility(Visibility::everyone).hint());
}

void TestWindow::checkButtonRefreshes()
{
    AirDropState state;
    Sender sender;
    MainView home(state, sender);
    home.show();
    QVERIFY(state.checks().isEmpty());
    // The click starts a real scan instead of publishing a prepared one. Its result arrives later
    // through the event loop, hence the long polling limit.
    QTest::mouseClick(child<QPushButton>(&home, "home.check"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!state.checks().isEmpty(), 15000); // the scan of the stand-in system
    QVERIFY(child<QLabel>(&home, "home.summary")->text() != QStringLiteral("Checking…"));
}

void TestWindow::newVisibilityClearsTheNoteAtOnce()
{
    auto state = std::make_unique<AirDropState>();
    // No waiting time for the switch, so the test does not have to sit out the normal delay.
    state->setSwitchDelayForTesting(std::chrono::milliseconds(0));
    Sender sender;
    MainView home(*state, sender);
    home.show();
    // Puts a note in place first; without one, the clearing below would prove nothing.
    QTest::mouseClick(child<QPushButton>(&home, "visibility.finder"), Qt::LeftButton);
    QVERIFY(state->note()); // no AirDrop window here: the note says where to find it
    QLabel *note = child<QLabel>(&home, "visibility.note");
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(), *state->note());

    QTest::mouseClick(child<QAbstractButton>(&home, "visibility.everyone"), Qt::LeftButton);
    QVERIFY(!state->note()); // cleared before the switch has finished
    QVERIFY(note->isHidden());
    // The picker shows the published visibility until a refresh reads the new one back.
    QCOMPARE(home.visibilityPicker()->selected().toInt(), int(state->visibility()));
}

void TestWindow::noteOnlyWhenPresent()
{
    AirDropState state;
    Sender sender;
    MainView home(state, sender);
    home.resize(500, 1200);
    home.show();
    QLabel *hint = child<QLabel>(&home, "visibility.hint");
    QLabel *receive = child<QLabel>(&home, "visibility.receive");
    QVERIFY(child<QLabel>(&home, "visibility.note")->isHidden());
    // QRect::bottom() is the last row inside the rectangle, so one more is subtracted to get the
    // gap. A hint with top 100 and height 20 has bottom 119; with the next label at 128 the gap is
    // 128 - 119 - 1 = 8. A hidden note that still took up space would make it larger.
    QCOMPARE(receive->geometry().top() - hint->geometry().bottom() - 1, 8); // no empty line between them
}

void TestWindow::openDownloadsOpensTheFolder()
{
    // The doubles are shared by all tests, so addresses recorded earlier have to go before the
    // exact comparison.
    m_services->workspace.urls.clear();
    openDownloads();
    const QString downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
    QCOMPARE(m_services->workspace.urls, QList<QUrl> { QUrl::fromLocalFile(downloads) });

    AirDropState state;
    Sender sender;
    MainView home(state, sender);
    home.show();
    QTest::mouseClick(child<QPushButton>(&home, "visibility.downloads"), Qt::LeftButton);
    // One address from the direct call above and one from the button.
    QCOMPARE(m_services->workspace.urls.size(), 2);
}

// The window's buttons that nothing on this desktop can carry out say so in the note, one line
// naming what could not be opened.
void TestWindow::buttonsNothingOpensSayWhyInTheNote()
{
    // Makes both doubles report that nothing could be opened. The guard puts them back even when a
    // failed check returns early; otherwise later tests would inherit the failure.
    m_services->workspace.opens = false;
    m_services->settings.opens = false;
    const auto restore = qScopeGuard([this] {
        m_services->workspace.opens = true;
        m_services->settings.opens = true;
    });
    AirDropState state;
    Sender sender;
    MainView home(state, sender);
    home.resize(500, 1200);
    home.show();
    QLabel *note = child<QLabel>(&home, "visibility.note");
    QVERIFY(note->isHidden());

    QTest::mouseClick(child<QPushButton>(&home, "visibility.downloads"), Qt::LeftButton);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("No program to open Downloads was found on this desktop."));

    // The fourth level makes the firewall the only bad check, so its row is the one to offer a
    // fix.
    state.publishForTesting(scan(Visibility::everyone, { Level::ok, Level::ok, Level::ok, Level::bad, Level::ok }));
    QPushButton *fix = nullptr;
    // Fix buttons that exist but are hidden are passed over; a click on one of them would not test
    // what the user sees.
    for (QPushButton *button : home.findChildren<QPushButton *>(QStringLiteral("diag.row.fix"))) {
        if (button->isVisible())
            fix = button;
    }
    QVERIFY(fix);
    QCOMPARE(fix->text(), QStringLiteral("Open Firewall"));
    QTest::mouseClick(fix, Qt::LeftButton);
    // The double records the attempt even though it reports failure, so the target address can be
    // checked too.
    QCOMPARE(m_services->settings.opened.last(),
        QStringLiteral("x-apple.systempreferences:com.apple.Network-Settings.extension"));
    // The new message replaces the one about Downloads, so the note holds only the latest failure.
    QCOMPARE(note->text(), QStringLiteral("No settings program for Firewall was found on this desktop."));
    QVERIFY(note->isVisible());
}

void TestWindow::glassLevelDecidesBlurAndBase()
{
    QString clear, glassy;
    // Takes the first preset without window glass and the first with some, by value and not by
    // name, so renamed presets do not break the test. If the list lacks one kind, that half is
    // skipped.
    for (const GlassLook::Preset &p : GlassLook::presets()) {
        const double g = p.glass.value(GlassZone::window, 0);
        if (g <= 0 && clear.isEmpty())
            clear = p.id;
        if (g > 0 && glassy.isEmpty())
            glassy = p.id;
    }
    AppAurora aurora;
    aurora.resize(300, 200);
    aurora.show();
    if (!clear.isEmpty()) {
        GlassLook::shared().setPreset(clear);
        QVERIFY(aurora.blur()->isHidden());
    }
    if (!glassy.isEmpty()) {
        GlassLook::shared().setPreset(glassy);
        QVERIFY(!aurora.blur()->isHidden());
    }
    // The presets were set on the shared look, so it is reset for the tests that follow.
    GlassLook::shared().reset();
    QCOMPARE(AppAurora::base(false, 0), QColor(238, 240, 246));
    QCOMPARE(AppAurora::base(true, 0), QColor(7, 11, 22));
    // The base fades as the glass level rises, with alpha = 1 - level: level 0 is opaque, 0.25
    // gives 0.75 and 1 gives 0, leaving just the blur behind.
    QCOMPARE(AppAurora::base(true, 1).alphaF(), 0.f);
    QVERIFY(qAbs(AppAurora::base(false, 0.25).alphaF() - 0.75f) < 0.01f);
}

void TestWindow::glowCentresOnANonSquareArea()
{
    // Width and height differ on purpose, so a centre computed from the wrong side would show up.
    const QSizeF area(540, 640);
    const QList<QRadialGradient> glows = AuroraBackground::glows(area, GlassScheme::dark);
    QCOMPARE(glows.size(), 3);
    const qreal m = 540;
    // Each centre scales x with the width and y with the height: here (40.5, 0), (540, 64) and
    // (324, 720), the last 80 below the lower edge.
    QCOMPARE(glows.at(0).center(), QPointF(0.075 * 540, 0));
    QCOMPARE(glows.at(1).center(), QPointF(540, 0.1 * 640));
    QCOMPARE(glows.at(2).center(), QPointF(0.6 * 540, 1.125 * 640)); // below the area
    // Both radii scale with 540, the shorter side here: 0.6 * 1.15 * 540 = 372.6 and 0.6 * 1.3 *
    // 540 = 421.2.
    QCOMPARE(glows.at(0).radius(), 0.6 * 1.15 * m);
    QCOMPARE(glows.at(2).radius(), 0.6 * 1.3 * m);
    // QColor stores alpha as a 16-bit integer, so a value such as 0.38 does not come back exactly.
    const auto near = [](float a, float b) { return qAbs(a - b) < 0.005f; };
    QVERIFY(near(glows.at(0).stops().first().second.alphaF(), 0.38f));
    QVERIFY(near(AuroraBackground::glows(area, GlassScheme::light).at(0).stops().first().second.alphaF(), 0.28f));
    QCOMPARE(glows.at(2).stops().last().second.alphaF(), 0.f);
}

void TestWindow::sectionTitleIsUpperCase()
{
    GlassSection section(QStringLiteral("Send history"));
    auto *narrow = new QLabel(QStringLiteral("x"));
    section.addWidget(narrow);
    section.resize(400, 120);
    section.show();
    // Only the label is in capitals; title() keeps the text as it was given.
    QCOMPARE(section.titleLabel()->text(), QStringLiteral("SEND HISTORY"));
    QCOMPARE(section.title(), QStringLiteral("Send history"));
    QCOMPARE(section.card()->width(), section.width()); // the card spans the width
    // mapTo() needs the card to be an ancestor of the label, so this also relies on addWidget()
    // placing it inside the card.
    QCOMPARE(narrow->mapTo(section.card(), QPoint(0, 0)).x(), 14); // content at the leading edge
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
