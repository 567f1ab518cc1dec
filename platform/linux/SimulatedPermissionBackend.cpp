/*
 * Answers permission queries from a JSON file that is read afresh for each query, so edits made
 * while the program runs show at the next call. Requests whose state is notDetermined go through
 * ask(), which shows the installed prompt, stores the answer with setState() and then calls back;
 * settled states are answered at once in the caller's thread. The mutex guards the file within one
 * backend object and is released before prompts and handlers run, so these may call state() again.
 */
#include "platform/linux/SimulatedPermissionBackend.h"

#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>

namespace {

const QString granted = QStringLiteral("granted");
const QString denied = QStringLiteral("denied");
const QString notDetermined = QStringLiteral("notDetermined");

// The service discovery error of a browse that the system refused by policy.
constexpr int policyDenied = -65570;
constexpr qint64 maxFileSize = 64 * 1024;

QString mediaWord(PermissionBackend::Media media)
{
    return media == PermissionBackend::Media::audio ? QStringLiteral("microphone") : QStringLiteral("camera");
}

// Empty until setPrompt() fills it, which ask() checks at the moment the question is due rather
// than when it is queued.
SimulatedPermissionBackend::Prompt &prompt()
{
    static SimulatedPermissionBackend::Prompt installed;
    return installed;
}

// The states file as the user left it; empty when it is not a regular file of a sensible size
// (a FIFO or a device there must not hold up or flood the app).
QJsonObject readStates(const QString &path)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path, maxFileSize);
    // Malformed text or a root that is not an object gives an empty object, so a broken file reads
    // as nothing stored rather than as an error.
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A browse that sees one service when the network is allowed, and the refusal when it is not.
class SimulatedBrowser final : public ServiceBrowser
{
public:
    // The backend is borrowed and must outlive the browser, because start() calls into it.
    explicit SimulatedBrowser(SimulatedPermissionBackend *backend)
        : m_backend(backend)
    { }

    // An undecided state raises the prompt even when no callback is set. A stored word outside the
    // four known ones calls neither callback, so the browse then stays silent.
    void start() override
    {
        const QString state = m_backend->state(QStringLiteral("localNetwork"));
        if (state == notDetermined) {
            // The answer may come after this browser is destroyed, so the lambda holds copies of
            // the callbacks instead of this.
            auto results = onResults;
            auto states = onState;
            m_backend->ask(QStringLiteral("localNetwork"), [results, states](bool allowed) {
                if (allowed && results)
                    results(1);
                else if (!allowed && states)
                    states(State::failed, policyDenied);
            });
        } else if (state == granted && onResults) {
            onResults(1);
        } else if ((state == denied || state == QLatin1String("restricted")) && onState) {
            onState(State::failed, policyDenied);
        }
    }
    void cancel() override { }

private:
    SimulatedPermissionBackend *m_backend;
};

} // namespace

SimulatedPermissionBackend::SimulatedPermissionBackend(QString path)
    : m_path(std::move(path))
{ }

QString SimulatedPermissionBackend::state(const QString &kind) const
{
    QMutexLocker locker(&m_lock);
    const QJsonValue value = readStates(m_path).value(kind);
    // A value that is not a string, such as true, counts as not determined. An unknown string
    // comes back as it stands, and the callers map it to their own fallback.
    return value.isString() ? value.toString() : notDetermined;
}

void SimulatedPermissionBackend::setState(const QString &kind, const QString &state)
{
    // Reading, changing and replacing happen under one lock, so two threads using this backend
    // cannot overwrite each other's answers.
    QMutexLocker locker(&m_lock);
    QJsonObject states = readStates(m_path);
    states.insert(kind, state);
    // The temporary file is created in the target's folder, which therefore has to exist before
    // open().
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Written beside the file and renamed over it, so that whatever sits there (a link to a device
    // or to another file) is replaced rather than written through, as a save file would.
    QTemporaryFile file(m_path + QStringLiteral(".XXXXXX"));
    // Leaving here keeps the old file as it was, and the temporary one is removed when it goes out
    // of scope. flush() empties Qt's buffer first, so the name does not move to a file whose text
    // is still in memory.
    if (!file.open() || file.write(QJsonDocument(states).toJson()) < 0 || !file.flush())
        return;
    // Once renamed, the file is the real one and must not be cleaned up; after a failed rename
    // auto-removal stays on and deletes the leftover.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(m_path).constData()) == 0)
        file.setAutoRemove(false);
}

void SimulatedPermissionBackend::ask(const QString &kind, std::function<void(bool allowed)> answered)
{
    // Built once and then either run directly or queued to the main thread. When queued, ask()
    // returns before the user has answered, and this backend has to live until the answer arrives.
    auto show = [this, kind, answered = std::move(answered)] {
        if (!prompt()) {
            answered(false);
            return;
        }
        prompt()(kind, [this, kind, answered](bool allowed) {
            // Closing a window without a real application records nothing.
            if (QCoreApplication::instance())
                setState(kind, allowed ? granted : denied);
            answered(allowed);
        });
    };
    if (onMainThread())
        show();
    else if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::QueuedConnection);
    else
        answered(false);
}

void SimulatedPermissionBackend::setPrompt(Prompt p)
{
    prompt() = std::move(p);
}

bool SimulatedPermissionBackend::accessibilityTrusted(bool prompt)
{
    // The result is the state found on entry: a call that raises the prompt returns false even if
    // the answer comes at once, and a later call sees the stored answer.
    const QString current = state(QStringLiteral("accessibility"));
    if (prompt && current == notDetermined)
        ask(QStringLiteral("accessibility"), [](bool) {});
    return current == granted;
}

bool SimulatedPermissionBackend::screenCaptureAllowed()
{
    return state(QStringLiteral("screen")) == granted;
}

void SimulatedPermissionBackend::requestScreenCapture()
{
    // The answer goes to the file with no callback, so a caller learns it from a later
    // screenCaptureAllowed().
    if (state(QStringLiteral("screen")) == notDetermined)
        ask(QStringLiteral("screen"), [](bool) {});
}

PermissionBackend::CaptureStatus SimulatedPermissionBackend::captureStatus(Media media)
{
    const QString current = state(mediaWord(media));
    if (current == granted)
        return CaptureStatus::authorized;
    if (current == denied)
        return CaptureStatus::denied;
    if (current == QLatin1String("restricted"))
        return CaptureStatus::restricted;
    if (current == notDetermined)
        return CaptureStatus::notDetermined;
    return CaptureStatus::other;
}

void SimulatedPermissionBackend::requestCapture(Media media, std::function<void(bool granted)> handler)
{
    // The handler may run before this function returns (settled states) or later (after the
    // prompt), so callers must be ready for both. Denied, restricted and unknown words all give
    // false without asking.
    const CaptureStatus current = captureStatus(media);
    if (current == CaptureStatus::notDetermined)
        ask(mediaWord(media), std::move(handler));
    else
        handler(current == CaptureStatus::authorized);
}

void SimulatedPermissionBackend::notificationSettings(std::function<void(NotificationStatus)> handler)
{
    // There is no branch for "restricted" here, so it is reported as other.
    const QString current = state(QStringLiteral("notifications"));
    if (current == granted)
        handler(NotificationStatus::authorized);
    else if (current == denied)
        handler(NotificationStatus::denied);
    else if (current == notDetermined)
        handler(NotificationStatus::notDetermined);
    else
        handler(NotificationStatus::other);
}

void SimulatedPermissionBackend::requestNotifications(std::function<void(bool granted)> handler)
{
    const QString current = state(QStringLiteral("notifications"));
    if (current == notDetermined)
        ask(QStringLiteral("notifications"), std::move(handler));
    else
        handler(current == granted);
}

std::optional<int> SimulatedPermissionBackend::automationPermission(const QString &bundle, bool ask)
{
    // The bundle is checked for being empty and nothing more: one stored "automation" word serves
    // all bundles.
    if (bundle.isEmpty())
        return std::nullopt;
    QString current = state(QStringLiteral("automation"));
    // The question blocks the asking thread until the user answers; the main thread never waits.
    if (current == notDetermined && ask && !onMainThread() && QCoreApplication::instance()) {
        // These two live on this stack frame and are captured by reference. That holds because
        // acquire() returns after the callback has written allowed and released the semaphore; a
        // prompt that does not answer keeps this thread waiting.
        QSemaphore answered;
        bool allowed = false;
        // Written with this-> because the bool parameter hides the method of the same name.
        this->ask(QStringLiteral("automation"), [&answered, &allowed](bool yes) {
            allowed = yes;
            answered.release();
        });
        answered.acquire();
        current = allowed ? granted : denied;
    }
    if (current == granted)
        return 0;
    if (current == denied || current == QLatin1String("restricted"))
        return -1743;
    if (current == notDetermined)
        return -1744;
    return -600;
}

std::unique_ptr<ServiceBrowser> SimulatedPermissionBackend::browser(const QString &serviceType)
{
    // The outcome depends on the stored localNetwork state alone, whatever type is browsed for.
    Q_UNUSED(serviceType)
    return std::make_unique<SimulatedBrowser>(this);
}
