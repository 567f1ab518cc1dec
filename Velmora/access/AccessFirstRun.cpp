/*
 * Decides whether the permissions wizard opens in this process and keeps it to one window at a
 * time. start() delays onto the main thread, where startIfNeeded() tests the quick conditions and
 * then hands the blocking state checks to a pool thread. There plan() picks what to ask, and the
 * result goes back to the main thread, where openWizardWith() builds the model and the window and
 * starts the questions. The open window is remembered in one place, used on the main thread and
 * looked at both before and after the checks.
 */
#include "Velmora/access/AccessFirstRun.h"

#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/AccessFirstRunModel.h"
#include "Velmora/access/AccessFirstRunWindow.h"
#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/AccessQueue.h"
#include "Velmora/access/AccessTexts.h"
#include "Velmora/access/Once.h"
#include "Velmora/core/AccessLanguage.h"
#include "Velmora/core/SingleInstance.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "platform/Notifications.h"

#include <QApplication>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int startDelayMs = 1200;
constexpr double lanLimitSeconds = 27;

// The QPointer turns null by itself when the window is destroyed, so it cannot dangle. A reference
// is returned because callers also assign through it.
QPointer<VLAccessFirstRunWindow> &openWizard()
{
    static QPointer<VLAccessFirstRunWindow> window;
    return window;
}

// A missing key or a value of another type gives an empty string, which lets the caller fall
// through to its next source for the name.
QString text(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The delayed part of start(), on the main thread.
void startOnMain()
{
    static bool observing = false;
    const QString bundle = Bundle::main().identifier;
    if (!observing && !bundle.isEmpty()) {
        observing = true;
        Notifications::shared().observe(QString::fromLatin1(VLAccessFirstRun::askAgain), bundle,
            QCoreApplication::instance(), [](const Notice &) { VLAccessFirstRun::startIfNeeded(true); });
    }
    const QStringList args = QCoreApplication::arguments().mid(1);
    VLAccessFirstRun::startIfNeeded(args.contains(QString::fromLatin1(VLAccessFirstRun::forceArg)));
}

// The rest of startIfNeeded once the checks are in, on the main thread.
void openWizardWith(const VLAccessNeed &need, const QString &bundle, const QString &app,
    const QMap<VLAccessKind, VLAccessState> &live, const QList<VLAccessKind> &toAsk)
{
    // Every start refreshes the app's report, whether a window follows or not.
    VLAccess::report();
    if (toAsk.isEmpty())
        return;
    // Looked at a second time because another call may have opened a wizard while these checks
    // were still on the pool thread.
    if (VLAccessFirstRunWindow *open = openWizard()) {
        VLAccessFirstRun::bringForward(open);
        return;
    }
    QList<VLAccessFirstRunModel::Row> rows;
    // Granted kinds get a row too, but only those in toAsk are marked: with the microphone granted
    // and the camera still to ask, both are listed and just the camera is asked.
    for (VLAccessKind kind : VLAccessFirstRun::sorted(need.kinds)) {
        VLAccessFirstRunModel::Row row;
        row.kind = kind;
        row.state = live.value(kind, VLAccessState::unknown);
        row.ask = toAsk.contains(kind);
        row.why = need.reason(kind, VLAccess::language());
        rows << row;
    }
    const auto model = VLAccessFirstRunModel::create(bundle, app, rows, lanLimitSeconds);
    auto *window = new VLAccessFirstRunWindow(model);
    openWizard() = window;
    VLAccessFirstRun::bringForward(window);
    // Comes last: the window's constructor sets onAllGranted and connects to changed(), and the
    // first answer must find both in place.
    model->runAll();
}

} // namespace

void VLAccessFirstRunStarter::start()
{
    static VLOnce once;
    if (!once.pass())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Any thread may call: the delay runs on the main thread's clock.
    QMetaObject::invokeMethod(
        app, [app] { QTimer::singleShot(startDelayMs, app, startOnMain); }, Qt::QueuedConnection);
}

void VLAccessFirstRunStarter::registerClass()
{
    ClassRegistry::add(QString::fromLatin1(VLAccess::firstRunStarterClass), &VLAccessFirstRunStarter::start);
}

namespace VLAccessFirstRun {

const QList<VLAccessKind> &order()
{
    static const QList<VLAccessKind> kinds { VLAccessKind::notifications, VLAccessKind::microphone,
        VLAccessKind::camera, VLAccessKind::automation, VLAccessKind::localNetwork, VLAccessKind::screen,
        VLAccessKind::accessibility, VLAccessKind::fullDisk };
    return kinds;
}

// Sorts its own copy. {fullDisk, camera, notifications} has the positions 7, 2, 0 and comes back
// as notifications, camera, fullDisk. A kind missing from order() would get -1 and go first.
QList<VLAccessKind> sorted(QList<VLAccessKind> kinds)
{
    std::stable_sort(kinds.begin(), kinds.end(),
        [](VLAccessKind a, VLAccessKind b) { return order().indexOf(a) < order().indexOf(b); });
    return kinds;
}

bool disabled(const QStringList &args, const QProcessEnvironment &env)
{
    const QString prompt = QStringLiteral("VL_NO_ACCESS_PROMPT");
    if (env.contains(prompt)) {
        const QString value = env.value(prompt);
        if (!value.isEmpty() && value != QLatin1String("0") && value != QLatin1String("false"))
            return true;
    }
    // Here the mere presence of a variable counts, even with an empty value, unlike the switch
    // above.
    if (env.contains(QStringLiteral("XCTestConfigurationFilePath"))
        || env.contains(QStringLiteral("XCTestSessionIdentifier")))
        return true;
    return VLSingleInstance::allowsCopies(args, env);
}

QList<VLAccessKind> plan(const QList<VLAccessKind> &kinds, const std::optional<VLAccessReport> &report, bool force,
    const std::function<VLAccessState(VLAccessKind)> &live)
{
    QList<VLAccessKind> result;
    for (VLAccessKind kind : kinds) {
        // Force does not override this. With the microphone granted, the camera asked before and
        // the screen never asked, the plan is {screen}, or {camera, screen} when forced.
        if (live(kind) == VLAccessState::granted)
            continue;
        if (force || !report || !report->wasAsked(kind))
            result << kind;
    }
    return result;
}

void startIfNeeded(bool force)
{
    if (!VLAccess::isApp() || disabled(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment()))
        return;
    const Bundle &main = Bundle::main();
    const QString bundle = main.identifier;
    if (bundle.isEmpty())
        return;
    const std::optional<VLAccessNeed> need = VLAccess::need(bundle);
    if (!need || need->kinds.isEmpty())
        return;
    if (VLAccessFirstRunWindow *open = openWizard()) {
        bringForward(open);
        return;
    }
    QString app = text(main.info, QStringLiteral("CFBundleDisplayName"));
    if (app.isEmpty())
        app = text(main.info, QStringLiteral("CFBundleName"));
    if (app.isEmpty())
        app = need->app;

    // The checks may block (notifications wait up to 1.5 s): never on the main thread.
    QThreadPool::globalInstance()->start([need = *need, bundle, app, force] {
        QMap<VLAccessKind, VLAccessState> live;
        for (VLAccessKind kind : need.kinds)
            live.insert(kind, VLAccess::check(kind));
        const std::optional<VLAccessReport> report = VLAccess::load(bundle);
        // The plan reads the map instead of checking again, so the plan and the rows rest on the
        // same answers.
        const QList<VLAccessKind> toAsk = plan(
            need.kinds, report, force, [&live](VLAccessKind kind) { return live.value(kind, VLAccessState::unknown); });
        VLAccessQueue::main([need, bundle, app, live, toAsk] { openWizardWith(need, bundle, app, live, toAsk); });
    });
}

VLAccessFirstRunWindow *controller()
{
    return openWizard();
}

void bringForward(VLAccessFirstRunWindow *window)
{
    if (!window)
        return;
    // Centres within the area left free by the system's bars: on 1920 × 1040 at the origin, a 540
    // × 420 window goes to (959 - 269, 519 - 209) = (690, 310).
    if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

void forget(VLAccessFirstRunWindow *window)
{
    // The comparison matters because a closing window calls this twice, from its close event and
    // from its destructor. A new wizard may have opened in between and must stay remembered.
    if (openWizard() == window)
        openWizard() = nullptr;
}

} // namespace VLAccessFirstRun
