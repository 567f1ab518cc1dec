/*
 * Reports the state of each permission, asks the user for it, and opens the matching settings
 * page. check() answers at once or after a bounded wait and translates the backend's own statuses
 * into VLAccessState. request() may show a prompt and hands its result to the callback by way of
 * VLAccessQueue::main. The automation target is state shared between threads, read and replaced
 * under one mutex.
 */
#include "Velmora/access/AccessCheck.h"

#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/AccessQueue.h"
#include "Velmora/access/Agent.h"
#include "Velmora/access/LocalNetworkProbe.h"
#include "platform/PermissionBackend.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace {

// The longest time, in milliseconds, that check() holds its caller while waiting for the
// notification status.
constexpr int notificationWaitMs = 1500;
constexpr double localNetworkTimeout = 25;

QMutex &targetLock()
{
    static QMutex lock;
    return lock;
}

// Returns a bare reference without locking: the caller must hold targetLock() for as long as it
// uses it.
QString &target()
{
    static QString bundle = QStringLiteral("com.apple.finder");
    return bundle;
}

// Restricted is folded into denied, so callers cannot tell the two apart; a status the backend
// cannot name becomes unknown.
VLAccessState captureState(PermissionBackend::CaptureStatus status)
{
    switch (status) {
    case PermissionBackend::CaptureStatus::notDetermined:
        return VLAccessState::notDetermined;
    case PermissionBackend::CaptureStatus::restricted:
    case PermissionBackend::CaptureStatus::denied:
        return VLAccessState::denied;
    case PermissionBackend::CaptureStatus::authorized:
        return VLAccessState::granted;
    case PermissionBackend::CaptureStatus::other:
        break;
    }
    return VLAccessState::unknown;
}

// Provisional and ephemeral permission count as granted, the same as full authorization.
VLAccessState notificationState(PermissionBackend::NotificationStatus status)
{
    switch (status) {
    case PermissionBackend::NotificationStatus::authorized:
    case PermissionBackend::NotificationStatus::provisional:
    case PermissionBackend::NotificationStatus::ephemeral:
        return VLAccessState::granted;
    case PermissionBackend::NotificationStatus::notDetermined:
        return VLAccessState::notDetermined;
    case PermissionBackend::NotificationStatus::denied:
        return VLAccessState::denied;
    case PermissionBackend::NotificationStatus::other:
        break;
    }
    return VLAccessState::unknown;
}

// Every kind except microphone gives video, so pass only microphone or camera, as check() and
// request() do.
PermissionBackend::Media media(VLAccessKind kind)
{
    return kind == VLAccessKind::microphone ? PermissionBackend::Media::audio : PermissionBackend::Media::video;
}

// The answer box outlives a late answer: whoever writes last, nobody reads it any more.
struct NotificationBox {
    QMutex lock;
    VLAccessState state = VLAccessState::unknown;
    QSemaphore answered;
};

VLAccessState checkNotifications()
{
    if (!VLAccess::isApp())
        return VLAccessState::unknown;
    // The callback holds its own reference to the box, so an answer that arrives after the
    // time-out still writes to live memory.
    auto box = std::make_shared<NotificationBox>();
    PermissionBackend::shared().notificationSettings([box](PermissionBackend::NotificationStatus status) {
        {
            QMutexLocker locker(&box->lock);
            box->state = notificationState(status);
        }
        // Released after the mutex scope has closed, so the woken waiter does not run straight
        // into a held lock.
        box->answered.release();
    });
    // Turns the asynchronous answer into a blocking one. With no answer in 1.5 seconds the state
    // is unknown, not denied.
    if (!box->answered.tryAcquire(1, notificationWaitMs))
        return VLAccessState::unknown;
    QMutexLocker locker(&box->lock);
    return box->state;
}

void deliver(const std::function<void(VLAccessState)> &done, VLAccessState state)
{
    // Copies the callback into the closure, so it does not depend on the caller's reference
    // staying valid.
    VLAccessQueue::main([done, state] { done(state); });
}

} // namespace

namespace VLAccess {

QString automationTarget()
{
    QMutexLocker locker(&targetLock());
    // The returned copy is made before the locker is destroyed, so the string is never read while
    // another thread replaces it.
    return target();
}

void setAutomationTarget(const QString &bundle)
{
    QMutexLocker locker(&targetLock());
    target() = bundle;
}

VLAccessState automationState(qint32 code)
{
    switch (code) {
    case 0:
        return VLAccessState::granted;
    case -1743:
        return VLAccessState::denied;
    case -1744:
        return VLAccessState::notDetermined;
    // A code outside the three above, 5 for example, becomes unknown instead of being taken for a
    // refusal.
    default:
        return VLAccessState::unknown;
    }
}

VLAccessState automation(const QString &targetBundle, bool ask)
{
    const std::optional<int> code = PermissionBackend::shared().automationPermission(targetBundle, ask);
    // The backend may return no code at all, which also reads as unknown.
    return code ? automationState(*code) : VLAccessState::unknown;
}

bool hasSystemPrompt(VLAccessKind kind)
{
    return kind != VLAccessKind::fullDisk;
}

VLAccessState check(VLAccessKind kind)
{
    PermissionBackend &backend = PermissionBackend::shared();
    switch (kind) {
    case VLAccessKind::fullDisk:
        // The test only says yes or no and cannot tell a refusal from a question never asked, so
        // no becomes notDetermined. Accessibility and screen below follow the same rule.
        return VLAgent::fullDiskAccess(VLAgent::home()) ? VLAccessState::granted : VLAccessState::notDetermined;
    case VLAccessKind::localNetwork:
        // The state is learned only by running the probe, which request() does; a plain check
        // starts nothing.
        return VLAccessState::unknown;
    case VLAccessKind::notifications:
        return checkNotifications();
    case VLAccessKind::accessibility:
        return backend.accessibilityTrusted(false) ? VLAccessState::granted : VLAccessState::notDetermined;
    case VLAccessKind::screen:
        return backend.screenCaptureAllowed() ? VLAccessState::granted : VLAccessState::notDetermined;
    case VLAccessKind::microphone:
    case VLAccessKind::camera:
        return captureState(backend.captureStatus(media(kind)));
    case VLAccessKind::automation:
        // Passing false for ask keeps a status check from putting a question to the user.
        return automation(automationTarget(), false);
    }
    return VLAccessState::unknown;
}

void request(VLAccessKind kind, std::function<void(VLAccessState)> done)
{
    switch (kind) {
    case VLAccessKind::fullDisk:
        // This kind has no system prompt, as hasSystemPrompt() says, so the request just reports
        // the present state.
        deliver(done, check(VLAccessKind::fullDisk));
        return;
    case VLAccessKind::localNetwork:
        VLLocalNetworkProbe::run(localNetworkTimeout, [done](VLAccessState state) { deliver(done, state); });
        return;
    case VLAccessKind::notifications:
        if (!isApp()) {
            deliver(done, VLAccessState::unknown);
            return;
        }
        PermissionBackend::shared().requestNotifications(
            [done](bool granted) { deliver(done, granted ? VLAccessState::granted : VLAccessState::denied); });
        return;
    case VLAccessKind::accessibility:
        // The prompt itself runs inside the queued closure, so done can be called directly there,
        // without deliver().
        VLAccessQueue::main([done] {
            const bool trusted = PermissionBackend::shared().accessibilityTrusted(true);
            done(trusted ? VLAccessState::granted : VLAccessState::notDetermined);
        });
        return;
    case VLAccessKind::screen:
        VLAccessQueue::main([done] {
            PermissionBackend::shared().requestScreenCapture();
            // The request's own result is not used; the state is read again afterwards, and a
            // missing permission reports notDetermined, not denied.
            done(check(VLAccessKind::screen));
        });
        return;
    case VLAccessKind::microphone:
    case VLAccessKind::camera:
        PermissionBackend::shared().requestCapture(media(kind),
            [done](bool granted) { deliver(done, granted ? VLAccessState::granted : VLAccessState::denied); });
        return;
    case VLAccessKind::automation: {
        // The question blocks until the user answers: never on the main thread.
        const QString targetBundle = automationTarget();
        // The target was copied before the task starts, so a later setAutomationTarget() does not
        // redirect a question already under way.
        QThreadPool::globalInstance()->start([done, targetBundle] { deliver(done, automation(targetBundle, true)); });
        return;
    }
    }
}

void open(VLAccessKind kind, const std::optional<QString> &bundle)
{
    SystemSettings::shared().open(settingsURL(kind, bundle));
}

void openFullDisk(const QString &appPath)
{
    // The clipboard needs a GUI application; under a plain QCoreApplication, or with none, the
    // cast gives null and only the settings page opens.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(appPath);
    }
    SystemSettings::shared().open(settingsURL(VLAccessKind::fullDisk));
}

void openScreen(VLAccessKind fallback)
{
    const QString app = QStringLiteral("/Applications/Orlin OS.app");
    // The path begins with a slash, so the same string serves for the home folder's Applications
    // and, unprefixed, for the system-wide one.
    if (QFileInfo::exists(VLAgent::home() + app) || QFileInfo::exists(app)) {
        Workspace::shared().openUrl(QUrl(QStringLiteral("orlin-os://access")));
        return;
    }
    SystemSettings::shared().open(settingsURL(fallback));
}

} // namespace VLAccess
