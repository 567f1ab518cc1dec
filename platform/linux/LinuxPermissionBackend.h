#pragma once

#include "platform/PermissionBackend.h"

// What Linux really has of the privacy controls. It has no per-app permissions: notifications
// are possible when the session bus carries a notification server; the microphone and camera
// when this user may open the capture devices; automation and control of the computer are
// never refused; the screen can be recorded under X11. No question is ever shown, so a request
// answers with the state of the moment. Local services are browsed through Avahi.
class LinuxPermissionBackend : public PermissionBackend
{
public:
    // The folders holding the sound (pcmC*D*c capture nodes) and video (video*) devices.
    explicit LinuxPermissionBackend(
        QString soundDevices = QStringLiteral("/dev/snd"), QString videoDevices = QStringLiteral("/dev"));

    bool accessibilityTrusted(bool prompt) override;
    bool screenCaptureAllowed() override;
    CaptureStatus captureStatus(Media media) override;
    void requestCapture(Media media, std::function<void(bool granted)> handler) override;
    void notificationSettings(std::function<void(NotificationStatus)> handler) override;
    void requestNotifications(std::function<void(bool granted)> handler) override;
    std::optional<int> automationPermission(const QString &bundle, bool ask) override;
    std::unique_ptr<ServiceBrowser> browser(const QString &serviceType) override;

private:
    QString m_sound;
    QString m_video;
};

// The states kept by the simulated backend: HOME/.standin/permissions.json.
QString simulatedPermissionsPath();
