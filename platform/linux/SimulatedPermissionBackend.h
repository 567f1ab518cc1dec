#pragma once

#include "platform/PermissionBackend.h"

#include <QMutex>

// A pretend system with per-app permissions, for running the permission screens end to end.
// The states live in one JSON file, a permission's word to its state:
//   {"microphone": "granted", "camera": "denied", "screen": "restricted", "localNetwork": "notDetermined"}
// A missing word is "notDetermined". Asking for a permission that is not determined yet shows
// the simulated prompt window and keeps the answer in the file; other requests answer at once.
class SimulatedPermissionBackend final : public PermissionBackend
{
public:
    explicit SimulatedPermissionBackend(QString path);

    bool accessibilityTrusted(bool prompt) override;
    bool screenCaptureAllowed() override;
    void requestScreenCapture() override;
    CaptureStatus captureStatus(Media media) override;
    void requestCapture(Media media, std::function<void(bool granted)> handler) override;
    void notificationSettings(std::function<void(NotificationStatus)> handler) override;
    void requestNotifications(std::function<void(bool granted)> handler) override;
    std::optional<int> automationPermission(const QString &bundle, bool ask) override;
    std::unique_ptr<ServiceBrowser> browser(const QString &serviceType) override;

    // The stored word for a permission ("granted", "denied", "restricted", "notDetermined").
    QString state(const QString &kind) const;
    void setState(const QString &kind, const QString &state);

    // Shows the prompt on the main thread and keeps the answer; `answered` runs once with it.
    // Without a prompt in place nobody can answer: `answered` gets false and nothing is kept.
    void ask(const QString &kind, std::function<void(bool allowed)> answered);

    // The window that asks (main thread; `answer` runs there once). It needs widgets, which
    // this library does not link, so the program puts it in place at start-up.
    using Prompt = std::function<void(const QString &kind, std::function<void(bool allowed)> answer)>;
    static void setPrompt(Prompt prompt);

private:
    QString m_path;
    mutable QMutex m_lock;
};
