/*
 * Lets a test play the system's side of permission questions and service browsing. Answers come
 * from fields the test sets beforehand, while counters and lists keep what was asked. A browse
 * takes a longer path: asking the backend for a browser creates a shared script, starting the
 * browser copies its handlers into that script, and the test then fires events through it.
 */
#pragma once

#include "platform/PermissionBackend.h"

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>

#include <atomic>
#include <memory>

// A browse whose events the test fires, from any thread, once the code under test started it.
class BrowserScript
{
public:
    // The handler is copied under the lock and called after its release, because the mutex is not
    // recursive: a handler that cancels the browse takes the same lock and would deadlock. Before
    // the start there is no handler and the event is dropped.
    void results(int count)
    {
        std::function<void(int)> handler;
        {
            QMutexLocker locker(&m_lock);
            handler = m_results;
        }
        if (handler)
            handler(count);
    }
    void state(ServiceBrowser::State state, int error)
    {
        std::function<void(ServiceBrowser::State, int)> handler;
        {
            QMutexLocker locker(&m_lock);
            handler = m_state;
        }
        if (handler)
            handler(state, error);
    }
    // Waits until the browse was started.
    bool waitStarted(int ms = 5000) { return m_started.tryAcquire(1, ms); }
    int cancelled() const
    {
        QMutexLocker locker(&m_lock);
        return m_cancelled;
    }

private:
    friend class ScriptedBrowser;
    mutable QMutex m_lock;
    std::function<void(int)> m_results;
    std::function<void(ServiceBrowser::State, int)> m_state;
    QSemaphore m_started;
    int m_cancelled = 0;
};

class ScriptedBrowser final : public ServiceBrowser
{
public:
    explicit ScriptedBrowser(std::shared_ptr<BrowserScript> script)
        : m_script(std::move(script))
    { }
    void start() override
    {
        {
            QMutexLocker locker(&m_script->m_lock);
            m_script->m_results = onResults;
            m_script->m_state = onState;
        }
        // Released after the handlers are stored, so a test that wakes from waitStarted can fire
        // events at once and none is lost.
        m_script->m_started.release();
    }
    void cancel() override
    {
        QMutexLocker locker(&m_script->m_lock);
        // Cancelling only counts; the handlers stay in place, so a test can still deliver an event
        // that arrives after the cancel.
        ++m_script->m_cancelled;
    }

private:
    // Shared with the backend's list, so the test can still read the script once the browser is
    // destroyed.
    std::shared_ptr<BrowserScript> m_script;
};

// Answers what the test sets and records what it was asked.
class FakePermissionBackend final : public PermissionBackend
{
public:
    bool accessibilityTrusted(bool prompt) override
    {
        QMutexLocker locker(&m_lock);
        if (prompt)
            ++accessibilityPrompts;
        return trusted;
    }
    bool screenCaptureAllowed() override { return screenAllowed; }
    void requestScreenCapture() override
    {
        ++screenRequests;
        // With screenAllowed false and screenAfterRequest true, a check before the request says no
        // and one after it says yes.
        screenAllowed = screenAfterRequest;
    }
    CaptureStatus captureStatus(Media media) override { return media == Media::audio ? audio : video; }
    void requestCapture(Media media, std::function<void(bool granted)> handler) override
    {
        Q_UNUSED(media)
        handler(captureAnswer);
    }
    void notificationSettings(std::function<void(NotificationStatus)> handler) override
    {
        ++notificationAsks;
        if (notification)
            handler(*notification);
    }
    void requestNotifications(std::function<void(bool granted)> handler) override
    {
        ++notificationAsks;
        handler(notificationAnswer);
    }
    std::optional<int> automationPermission(const QString &bundle, bool ask) override
    {
        QMutexLocker locker(&m_lock);
        // An ask that may prompt gets a suffix: bundle "a.b" is noted as "a.b ask", and as plain
        // "a.b" otherwise.
        automationAsks << (bundle + (ask ? QStringLiteral(" ask") : QString()));
        return automationCode;
    }
    std::unique_ptr<ServiceBrowser> browser(const QString &serviceType) override
    {
        QMutexLocker locker(&m_lock);
        browsedTypes << serviceType;
        // The type is noted even when browsing is off, but no script is added, so script indexes
        // count only the browsers handed out.
        if (!browsing)
            return nullptr;
        auto next = std::make_shared<BrowserScript>();
        scripts << next;
        return std::make_unique<ScriptedBrowser>(next);
    }

    // The script of the n-th browse, once it exists.
    std::shared_ptr<BrowserScript> script(int index)
    {
        QMutexLocker locker(&m_lock);
        return index < scripts.size() ? scripts.at(index) : nullptr;
    }
    QStringList asksForAutomation()
    {
        QMutexLocker locker(&m_lock);
        return automationAsks;
    }

    bool trusted = false;
    bool screenAllowed = false;
    bool screenAfterRequest = false;
    CaptureStatus audio = CaptureStatus::other;
    CaptureStatus video = CaptureStatus::other;
    bool captureAnswer = false;
    std::optional<NotificationStatus> notification; // none: never answers
    bool notificationAnswer = false;
    std::optional<int> automationCode;
    bool browsing = true; // false: the system cannot browse

    int accessibilityPrompts = 0;
    int screenRequests = 0;
    // Reading the settings and requesting permission both count here, so one of each gives 2.
    std::atomic<int> notificationAsks = 0;
    QStringList automationAsks;
    QStringList browsedTypes;
    QList<std::shared_ptr<BrowserScript>> scripts;

private:
    QMutex m_lock;
};

// Installs a backend double for as long as it lives.
struct PermissionBackendDouble {
    PermissionBackendDouble() { PermissionBackend::setForTesting(&backend); }
    ~PermissionBackendDouble() { PermissionBackend::setForTesting(nullptr); }
    PermissionBackendDouble(const PermissionBackendDouble &) = delete;
    PermissionBackendDouble &operator=(const PermissionBackendDouble &) = delete;

    FakePermissionBackend backend;
};
