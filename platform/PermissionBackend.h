#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// A browse for the services of one Bonjour type on the local network. Handlers are set before
// start() and may run on any thread, the browser's own.
class ServiceBrowser
{
public:
    enum class State { ready, waiting, failed, cancelled };

    virtual ~ServiceBrowser() = default;

    // After each change of what the browse sees: the number of services now seen.
    std::function<void(int count)> onResults;
    // A change of the browse's state; `error` is the service discovery error code of a waiting
    // or failed browse (0: none).
    std::function<void(State state, int error)> onState;

    virtual void start() = 0;
    virtual void cancel() = 0;
};

// What the system's privacy controls say about this process, and the system's own prompts.
// Every answer concerns the calling process. The default answers are the honest "not
// available" ones, so a missing control reads as unknown or not given.
class PermissionBackend
{
public:
    enum class Media { audio, video };
    enum class CaptureStatus { notDetermined, restricted, denied, authorized, other };
    enum class NotificationStatus { notDetermined, denied, authorized, provisional, ephemeral, other };

    virtual ~PermissionBackend() = default;

    // The process-wide backend; tests replace it with a double.
    static PermissionBackend &shared();
    static void setForTesting(PermissionBackend *backend); // nullptr restores the real one

    // Whether this process may control the computer for the user. With `prompt` set the system
    // shows its question when it may not; the answer is still the one of this moment. Main thread.
    virtual bool accessibilityTrusted(bool prompt)
    {
        Q_UNUSED(prompt)
        return false;
    }

    // Whether this process may record the screen; the request shows the system's question and
    // returns at once. Main thread.
    virtual bool screenCaptureAllowed() { return false; }
    virtual void requestScreenCapture() { }

    // The microphone (audio) or camera (video) right; the request answers through `handler`,
    // on any thread, whether access was granted.
    virtual CaptureStatus captureStatus(Media media)
    {
        Q_UNUSED(media)
        return CaptureStatus::other;
    }
    virtual void requestCapture(Media media, std::function<void(bool granted)> handler)
    {
        Q_UNUSED(media)
        handler(false);
    }

    // The desktop notification settings of this app, answered through `handler` on any thread,
    // possibly late or never.
    virtual void notificationSettings(std::function<void(NotificationStatus)> handler)
    {
        handler(NotificationStatus::other);
    }
    virtual void requestNotifications(std::function<void(bool granted)> handler) { handler(false); }

    // The result code of the question whether this process may send events to the app of that
    // identifier (0 allowed, -1743 refused, -1744 would have to ask, others: cannot tell), or
    // nothing when no such target can be named. With `ask` set it may show the system's
    // question and then blocks until the user answers: never call it so on the main thread.
    virtual std::optional<int> automationPermission(const QString &bundle, bool ask)
    {
        Q_UNUSED(bundle)
        Q_UNUSED(ask)
        return std::nullopt;
    }

    // A browse for one service type, or none where the system cannot browse.
    virtual std::unique_ptr<ServiceBrowser> browser(const QString &serviceType)
    {
        Q_UNUSED(serviceType)
        return nullptr;
    }
};
