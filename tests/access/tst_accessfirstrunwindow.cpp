/*
 * Checks the wizard window against a real model whose requests are caught in m_pending, so clicks
 * and answers travel the full way from button to model and back to the row. Tests find widgets by
 * object name, click them, then call a caught completion and look at what is visible. The window
 * deletes itself after it closes: tests that close it watch a QPointer or let go of it, the others
 * delete it by hand. Language, main bundle, reports folder and doubles are set in init() for each
 * test before any window is built.
 */
#include "Velmora/access/AccessFirstRunWindow.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/access/AccessTexts.h"
#include "Velmora/core/AccessLanguage.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "platform/Bundle.h"
#include "support/FakePermissionBackend.h"
#include "support/ServiceDoubles.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using Row = VLAccessFirstRunModel::Row;

// The wizard window drawn from its model: title, rows with their hints, states and buttons, the
// footer, closing, and pictures of it in both languages and schemes.
class TestAccessFirstRunWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shots_data();
    void shots();
    void titleAndIntroCarryTheAppName();
    void rowsShowStatesHintsAndButtons();
    void fullDiskOpenWaitsForTheSwitch();
    void footerFollowsTheSequenceAndClosesOnceAllGranted();
    void closingStopsThePollAndRefreshesTheReport();
    void returnPressesDone();

private:
    // Creates a model for the bundle that init() installs, with requests that go to m_pending and
    // stay open until the test answers them.
    std::shared_ptr<VLAccessFirstRunModel> model(const QList<Row> &rows);
    // The third parameter is the waiting state of the row, not the wish to ask. The ask field is
    // always false here, so a test that uses runAll() must set it on the row itself.
    static Row row(VLAccessKind kind, VLAccessState state, bool asking = false);
    // Searches all levels below the given widget and returns null if nothing matches. Most callers
    // use the result directly, so a renamed widget ends the test run in a crash, not in a failed
    // check.
    template<typename T> static T *in(QWidget *row, const QString &name) { return row->findChild<T *>(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PermissionBackendDouble> m_backend;
    std::unique_ptr<ServiceDoubles> m_services;
    // Completions in the order of the requests, without their kind. Tests check the size before
    // takeFirst(), which needs a list that is not empty.
    QList<std::function<void(VLAccessState)>> m_pending;
};

void TestAccessFirstRunWindow::initTestCase()
{
    // Qt Test calls this once, ahead of the first init(), so the setting holds for every test
    // here.
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestAccessFirstRunWindow::init()
{
    // Needed for each test because shots() switches to Russian for half of its rows, while later
    // tests compare English texts.
    VLAccess::setLanguage(QStringLiteral("en"));
    m_dir = std::make_unique<QTemporaryDir>();
    VLAccess::setReportsDir(m_dir->path());
    m_backend = std::make_unique<PermissionBackendDouble>();
    m_services = std::make_unique<ServiceDoubles>();
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    bundle.path = QStringLiteral("/opt/tossline");
    bundle.app = true;
    Bundle::setMain(bundle);
    // Drops completions that an earlier test left unanswered; otherwise the size checks would
    // count them.
    m_pending.clear();
}

void TestAccessFirstRunWindow::cleanup()
{
    // Background work must end while the folder and the doubles still exist. The short wait after
    // it runs the event loop for queued results and for windows whose deletion is still due.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    m_services.reset();
    m_backend.reset();
    VLAccess::setReportsDir({});
    Bundle::setMain(Bundle());
}

std::shared_ptr<VLAccessFirstRunModel> TestAccessFirstRunWindow::model(const QList<Row> &rows)
{
    // The lambda captures this test object, which outlives the models, and ignores the kind. The
    // value 27 is the limit for the local network wait, which these tests do not reach.
    return VLAccessFirstRunModel::create(QStringLiteral("app.orlin.parcelo"), QStringLiteral("Tossline"), rows, 27,
        [this](VLAccessKind, std::function<void(VLAccessState)> done) { m_pending << done; });
}

Row TestAccessFirstRunWindow::row(VLAccessKind kind, VLAccessState state, bool asking)
{
    return Row { kind, state, false, VLAccess::why(kind), asking };
}

void TestAccessFirstRunWindow::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("many");
    // Two languages, two schemes and two row sets give 8 runs, with tags such as "ru-dark-rows".
    // The tag also names the picture, so it must stay unique and fit for a file name.
    for (const QString &language : { QStringLiteral("en"), QStringLiteral("ru") }) {
        for (const bool dark : { false, true }) {
            for (const bool many : { false, true }) {
                const QString tag = language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))
                    + (many ? QStringLiteral("-rows") : QStringLiteral("-one"));
                QTest::newRow(qPrintable(tag)) << language << dark << many;
            }
        }
    }
}

void TestAccessFirstRunWindow::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(bool, many);
    VLAccess::setLanguage(language);
    // The single row shows the window at its smallest. The set of six mixes granted, denied,
    // unknown, untouched and waiting rows, so that the different hints and buttons are laid out
    // together.
    QList<Row> rows { row(VLAccessKind::automation, VLAccessState::notDetermined, true) };
    if (many) {
        rows = { row(VLAccessKind::notifications, VLAccessState::granted),
            row(VLAccessKind::camera, VLAccessState::denied),
            row(VLAccessKind::automation, VLAccessState::notDetermined),
            row(VLAccessKind::localNetwork, VLAccessState::unknown),
            row(VLAccessKind::screen, VLAccessState::notDetermined, true),
            row(VLAccessKind::fullDisk, VLAccessState::notDetermined, true) };
    }
    const auto m = model(rows);
    auto *window = new VLAccessFirstRunWindow(m);
    // The scheme is set before the window is shown, so that its first drawing already uses it.
    VLEnvironment::setColorScheme(window, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);

    // Never wider than 540; tall enough for every row, at least 420.
    QCOMPARE(window->width(), 540);
    QVERIFY(window->height() >= 420);
    // bottom() is the last pixel row inside the view, so it has to be smaller than the window
    // height for the view to fit.
    QVERIFY(window->view()->geometry().bottom() < window->height());
    // Dividers stand only between rows: six rows give 5 and a single row gives none.
    QCOMPARE(window->findChildren<QWidget *>(QStringLiteral("divider")).size(), rows.size() - 1);
    // Every text fits its label: wrapped, not cut off.
    const QList<VLLabel *> labels = window->findChildren<VLLabel *>();
    for (VLLabel *label : labels) {
        if (!label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        // A wrapping label needs the height its text takes at the current width, while a single
        // line needs its size hint. One pixel of rounding is allowed in the check below.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed - 1, qPrintable(label->text()));
        QVERIFY2(label->geometry().right() <= label->parentWidget()->width(), qPrintable(label->text()));
    }

    // The pictures go to a "shots" folder under VL_BUILD_DIR, or under the temporary folder if
    // that variable is not set. A name looks like access-firstrun-en-dark-rows.png, so a new run
    // replaces the old picture.
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    const QImage image = window->grab().toImage();
    QVERIFY(image.save(
        dir + QStringLiteral("/access-firstrun-") + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".png")));
    // The point near the corner shows the plain background: below half lightness means dark. The
    // picture is saved before this check, so a wrong scheme can still be looked at, whereas a
    // failed layout check above returns before saving.
    QCOMPARE(image.pixelColor(4, 4).lightnessF() < 0.5, dark);
    window->close();
}

void TestAccessFirstRunWindow::titleAndIntroCarryTheAppName()
{
    auto *window = new VLAccessFirstRunWindow(model({ row(VLAccessKind::automation, VLAccessState::notDetermined) }));
    QCOMPARE(window->windowTitle(), QStringLiteral("Permissions needed — Tossline"));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(window->view()->objectName(), QStringLiteral("vl.access.firstrun"));
    const QString intro = in<VLLabel>(window, QStringLiteral("intro"))->text();
    QVERIFY2(intro.startsWith(QStringLiteral("“Tossline” asks once")), qPrintable(intro));
    // The app name is put in place of a %@ mark in the text, so none may be left over.
    QVERIFY(!intro.contains(QLatin1String("%@")));
    QCOMPARE(in<VLLabel>(window, QStringLiteral("app"))->text(), QStringLiteral("Tossline"));
    QCOMPARE(window->findChildren<QWidget *>(QStringLiteral("divider")).size(), 0);
    // This window is never shown or closed, so nothing else would delete it.
    delete window;
}

void TestAccessFirstRunWindow::rowsShowStatesHintsAndButtons()
{
    const auto m = model({ row(VLAccessKind::camera, VLAccessState::denied),
        row(VLAccessKind::localNetwork, VLAccessState::unknown), row(VLAccessKind::microphone, VLAccessState::granted),
        row(VLAccessKind::automation, VLAccessState::notDetermined, true),
        row(VLAccessKind::notifications, VLAccessState::notDetermined) });
    auto *window = new VLAccessFirstRunWindow(m);
    window->show();
    // Returns false for a missing row or child as well as for a hidden one. A negated check
    // therefore also passes when the widget does not exist at all, while a plain check proves both
    // that it exists and that it shows.
    const auto visible = [window](const QString &rowName, const QString &child) {
        QWidget *r = window->findChild<QWidget *>(QStringLiteral("vl.access.firstrun.") + rowName);
        QWidget *w = r ? r->findChild<QWidget *>(child) : nullptr;
        return w && w->isVisibleTo(window);
    };

    // Refused camera: the red note and "Open setting", which opens the camera pane.
    QWidget *camera = window->findChild<QWidget *>(QStringLiteral("vl.access.firstrun.camera"));
    QCOMPARE(in<VLLabel>(camera, QStringLiteral("hint"))->text(), VLAccess::t(QStringLiteral("access.denied.note")));
    QVERIFY(visible(QStringLiteral("camera"), QStringLiteral("hint")));
    QVERIFY(visible(QStringLiteral("camera"), QStringLiteral("open")));
    QVERIFY(!visible(QStringLiteral("camera"), QStringLiteral("allow")));
    // The model is not asked to send a request for a denied kind; the click only opens the pane.
    // The size check of m_pending further down confirms it, as it counts just the request for
    // notifications.
    in<QPushButton>(camera, QStringLiteral("open"))->click();
    QCOMPARE(m_services->settings.opened,
        QStringList { QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera") });

    // Local network after its wait: no button, the later text.
    QWidget *lan = window->findChild<QWidget *>(QStringLiteral("vl.access.firstrun.localNetwork"));
    QCOMPARE(
        in<VLLabel>(lan, QStringLiteral("lanLater"))->text(), QStringLiteral("I'll check when a phone first connects"));
    QVERIFY(visible(QStringLiteral("localNetwork"), QStringLiteral("lanLater")));
    QVERIFY(!visible(QStringLiteral("localNetwork"), QStringLiteral("allow")));
    QVERIFY(!visible(QStringLiteral("localNetwork"), QStringLiteral("open")));

    QVERIFY(visible(QStringLiteral("microphone"), QStringLiteral("granted")));
    QVERIFY(!visible(QStringLiteral("microphone"), QStringLiteral("allow")));
    QVERIFY(visible(QStringLiteral("automation"), QStringLiteral("asking")));
    QCOMPARE(window->findChild<QWidget *>(QStringLiteral("vl.access.firstrun.automation"))
                 ->findChild<VLLabel *>(QStringLiteral("asking"))
                 ->text(),
        QStringLiteral("asking…"));

    // "Allow" asks the model, which turns the row into a waiting one.
    QVERIFY(visible(QStringLiteral("notifications"), QStringLiteral("allow")));
    window->findChild<QWidget *>(QStringLiteral("vl.access.firstrun.notifications"))
        ->findChild<QPushButton *>(QStringLiteral("allow"))
        ->click();
    // No event loop turn lies between the click, the answer and these checks: the row has to
    // follow each change of the model at once.
    QCOMPARE(m_pending.size(), 1);
    QVERIFY(visible(QStringLiteral("notifications"), QStringLiteral("asking")));
    m_pending.takeFirst()(VLAccessState::granted);
    QVERIFY(visible(QStringLiteral("notifications"), QStringLiteral("granted")));
    delete window;
}

void TestAccessFirstRunWindow::fullDiskOpenWaitsForTheSwitch()
{
    auto *window = new VLAccessFirstRunWindow(model({ row(VLAccessKind::fullDisk, VLAccessState::notDetermined) }));
    window->show();
    QWidget *fullDisk = window->findChild<QWidget *>(QStringLiteral("vl.access.firstrun.fullDisk"));
    QVERIFY(in<QPushButton>(fullDisk, QStringLiteral("open"))->isVisibleTo(window));
    // The hint appears only after "open" was pressed, when the user has to find the app in
    // Settings; before that the row shows just its button.
    QVERIFY(!in<VLLabel>(fullDisk, QStringLiteral("hint"))->isVisibleTo(window));
    in<QPushButton>(fullDisk, QStringLiteral("open"))->click();
    // The path comes from the main bundle set in init(), since the model itself is given only the
    // identifier and the name.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/opt/tossline"));
    QVERIFY(in<VLLabel>(fullDisk, QStringLiteral("asking"))->isVisibleTo(window));
    QCOMPARE(
        in<VLLabel>(fullDisk, QStringLiteral("asking"))->text(), QStringLiteral("waiting for the switch in Settings…"));
    QCOMPARE(in<VLLabel>(fullDisk, QStringLiteral("hint"))->text(), VLAccess::t(QStringLiteral("first.fda.hint")));
    QVERIFY(in<VLLabel>(fullDisk, QStringLiteral("hint"))->isVisibleTo(window));
    QCOMPARE(in<VLLabel>(fullDisk, QStringLiteral("hint"))->inkColor(), VLSystemColor::orange(false));
    QVERIFY(!in<QPushButton>(fullDisk, QStringLiteral("open"))->isVisibleTo(window));
    delete window;
}

void TestAccessFirstRunWindow::footerFollowsTheSequenceAndClosesOnceAllGranted()
{
    Row automation = row(VLAccessKind::automation, VLAccessState::notDetermined);
    // Without this flag runAll() would pass over the row and m_pending would stay empty.
    automation.ask = true;
    const auto m = model({ automation });
    QPointer<VLAccessFirstRunWindow> window = new VLAccessFirstRunWindow(m);
    // The delay of 300 ms is long enough to look at the finished footer and short enough for the
    // QTRY below. The check after 150 ms falls in the middle, where the window must still be open.
    window->setCloseDelayForTesting(300);
    window->show();
    m->runAll();
    QVERIFY(in<QWidget>(window, QStringLiteral("running"))->isVisibleTo(window));
    QVERIFY(in<QPushButton>(window, QStringLiteral("later"))->isVisibleTo(window));
    // While the sequence runs, both buttons stay available, so the user can leave at any point;
    // only the final text is held back.
    QVERIFY(in<QPushButton>(window, QStringLiteral("done"))->isVisibleTo(window));
    QVERIFY(!in<VLLabel>(window, QStringLiteral("all"))->isVisibleTo(window));

    QCOMPARE(m_pending.size(), 1);
    m_pending.takeFirst()(VLAccessState::granted);
    QVERIFY(in<VLLabel>(window, QStringLiteral("all"))->isVisibleTo(window));
    QCOMPARE(in<VLLabel>(window, QStringLiteral("all"))->text(), QStringLiteral("All set — ready to work"));
    QVERIFY(!in<QPushButton>(window, QStringLiteral("later"))->isVisibleTo(window));
    QVERIFY(!in<QWidget>(window, QStringLiteral("running"))->isVisibleTo(window));
    QTest::qWait(150);
    QVERIFY(window && window->isVisible());
    // The QPointer turns null once the window is deleted, so this proves that it closed by itself
    // and was freed, not merely hidden.
    QTRY_VERIFY(!window);
}

void TestAccessFirstRunWindow::closingStopsThePollAndRefreshesTheReport()
{
    // The row starts as notDetermined and its request stays unanswered until the end. The denied
    // state expected in the report must therefore come from a check of this backend, not from an
    // answer.
    m_backend->backend.automationCode = -1743;
    Row automation = row(VLAccessKind::automation, VLAccessState::notDetermined);
    automation.ask = true;
    const auto m = model({ automation });
    QPointer<VLAccessFirstRunWindow> window = new VLAccessFirstRunWindow(m);
    window->show();
    m->runAll();
    QVERIFY(m->polling());
    in<QPushButton>(window, QStringLiteral("later"))->click();
    // Checked right after the click, without a wait: the poll stops as part of closing, before the
    // window is deleted.
    QVERIFY(!m->polling());
    QTRY_VERIFY(!window);
    // The report is written in the background: it may not be there at the first look.
    const auto stored = [] {
        const auto report = VLAccess::load(QStringLiteral("app.orlin.parcelo"));
        // With no report yet this gives unknown, which differs from the expected denied, so
        // QTRY_COMPARE keeps trying until the file is there.
        return report ? report->state(VLAccessKind::automation) : VLAccessState::unknown;
    };
    QTRY_COMPARE(stored(), VLAccessState::denied);
    // A request still under way is not stopped: its answer reaches the model.
    QCOMPARE(m_pending.size(), 1);
    // The test still holds the model through m after the window is gone, so the late answer has a
    // row to change.
    m_pending.takeFirst()(VLAccessState::granted);
    QCOMPARE(m->rows().first().state, VLAccessState::granted);
}

void TestAccessFirstRunWindow::returnPressesDone()
{
    QPointer<VLAccessFirstRunWindow> window
        = new VLAccessFirstRunWindow(model({ row(VLAccessKind::automation, VLAccessState::notDetermined) }));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->view()->doneButton()->isDefault());
    // The key goes to the window and not to the button, so Done needs no focus. It does have to be
    // the default button, which the line above checks.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!window);
}

// Widgets need a QApplication, which QTEST_MAIN creates before the first test runs.
QTEST_MAIN(TestAccessFirstRunWindow)
#include "tst_accessfirstrunwindow.moc"
