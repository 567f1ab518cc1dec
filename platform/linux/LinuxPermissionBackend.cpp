/*
 * Answers permission questions from the state of the system, and each request method reuses the
 * matching status method instead of asking the person. Capture handlers run inside the call,
 * notification handlers later on a pool thread, so callers must cope with both. shared() settles
 * on one backend for the process, real or simulated, unless a test has set its own.
 */
#include "platform/linux/LinuxPermissionBackend.h"

#include "platform/Home.h"
#include "platform/linux/AvahiServiceBrowser.h"
#include "platform/linux/SimulatedPermissionBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThreadPool>

#include <unistd.h>

namespace {

constexpr int busTimeoutMs = 1000;

// Any matching device this user may open for reading and writing grants; devices that exist
// but are closed to the user refuse; no device at all says nothing.
PermissionBackend::CaptureStatus deviceStatus(const QString &folder, const QStringList &patterns)
{
    // QDir::System lets the device nodes through; with QDir::Files alone they would be left out
    // and the answer would be "other".
    const QFileInfoList devices = QDir(folder).entryInfoList(patterns, QDir::System | QDir::Files);
    if (devices.isEmpty())
        return PermissionBackend::CaptureStatus::other;
    for (const QFileInfo &device : devices) {
        // Only the access rights are tested and the device is not opened, so one that another
        // program is using still counts as authorized.
        if (::access(QFile::encodeName(device.filePath()).constData(), R_OK | W_OK) == 0)
            return PermissionBackend::CaptureStatus::authorized;
    }
    return PermissionBackend::CaptureStatus::denied;
}

PermissionBackend *&testing()
{
    static PermissionBackend *backend = nullptr;
    return backend;
}

} // namespace

QString simulatedPermissionsPath()
{
    return Home::environment() + QStringLiteral("/.standin/permissions.json");
}

LinuxPermissionBackend::LinuxPermissionBackend(QString soundDevices, QString videoDevices)
    : m_sound(std::move(soundDevices))
    , m_video(std::move(videoDevices))
{ }

bool LinuxPermissionBackend::accessibilityTrusted(bool prompt)
{
    Q_UNUSED(prompt)
    return true;
}

bool LinuxPermissionBackend::screenCaptureAllowed()
{
    // With a GUI application the platform plugin in use decides, so one running on xcb inside a
    // Wayland session is allowed. Without one the environment decides: DISPLAY must be set and
    // WAYLAND_DISPLAY must not, so having both means no.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::platformName() == QLatin1String("xcb");
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

PermissionBackend::CaptureStatus LinuxPermissionBackend::captureStatus(Media media)
{
    if (media == Media::audio)
        return deviceStatus(m_sound, { QStringLiteral("pcmC*D*c") });
    return deviceStatus(m_video, { QStringLiteral("video*") });
}

void LinuxPermissionBackend::requestCapture(Media media, std::function<void(bool granted)> handler)
{
    handler(captureStatus(media) == CaptureStatus::authorized);
}

void LinuxPermissionBackend::notificationSettings(std::function<void(NotificationStatus)> handler)
{
    // The bus question runs on a worker: the caller may be the main thread's waiter.
    QThreadPool::globalInstance()->start([handler = std::move(handler)] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        NotificationStatus status = NotificationStatus::other;
        if (bus.isConnected()) {
            QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("NameHasOwner"));
            // The question goes to the bus itself, which does not start a notification server to
            // answer it: one that is installed but not running gives "other".
            ask << QStringLiteral("org.freedesktop.Notifications");
            const QDBusMessage reply = bus.call(ask, QDBus::Block, busTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && reply.arguments().first().toBool())
                status = NotificationStatus::authorized;
        }
        // Reached on every path: with no bus, an error reply or no answer within a second, the
        // status is still "other", so the handler is not left waiting.
        handler(status);
    });
}

void LinuxPermissionBackend::requestNotifications(std::function<void(bool granted)> handler)
{
    // The handler inherits the pool thread of notificationSettings(); anything but "authorized"
    // becomes a refusal.
    notificationSettings([handler = std::move(handler)](
                             NotificationStatus status) { handler(status == NotificationStatus::authorized); });
}

// The bundle is not looked up: a non-empty identifier gets 0 even if no such application exists,
// and an empty one gets no value.
std::optional<int> LinuxPermissionBackend::automationPermission(const QString &bundle, bool ask)
{
    Q_UNUSED(ask)
    if (bundle.isEmpty())
        return std::nullopt;
    return 0;
}

std::unique_ptr<ServiceBrowser> LinuxPermissionBackend::browser(const QString &serviceType)
{
    return std::make_unique<AvahiServiceBrowser>(serviceType);
}

PermissionBackend &PermissionBackend::shared()
{
    // Checked on each call, so a test's backend takes effect at once and nullptr brings back the
    // regular one. The choice below is made on the first call that gets there; a states file
    // created later changes nothing in this process.
    if (testing())
        return *testing();
    // A states file under HOME turns on the simulated system, so that the permission screens
    // can be run end to end on a desktop that never asks.
    static PermissionBackend *backend = QFileInfo::exists(simulatedPermissionsPath())
        ? static_cast<PermissionBackend *>(new SimulatedPermissionBackend(simulatedPermissionsPath()))
        : new LinuxPermissionBackend;
    return *backend;
}

void PermissionBackend::setForTesting(PermissionBackend *backend)
{
    // Only the pointer is kept: the caller still owns the backend and must clear it here before
    // destroying it.
    testing() = backend;
}
