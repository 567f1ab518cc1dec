#include "platform/linux/AppearanceSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// A portal that does not answer must not hold the look back: the values simply stay absent.
constexpr int callTimeoutMs = 800;

// The portal's Read wraps the value in one variant more than ReadOne does; take either.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<uint> asUInt(const QVariant &value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || (value.userType() != QMetaType::UInt && value.userType() != QMetaType::Int))
        return std::nullopt;
    return number;
}

std::optional<bool> asBool(const QVariant &value)
{
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

template<typename T> bool update(std::optional<T> &field, const std::optional<T> &next)
{
    if (next == field)
        return false;
    field = next;
    return true;
}

} // namespace

AppearanceSettings &AppearanceSettings::shared()
{
    static auto *settings = new AppearanceSettings;
    return *settings;
}

AppearanceSettings::AppearanceSettings()
{
    // The bus is joined once the event loop runs: joining waits for the bus daemon (and where
    // there is no bus, for one to be started), which the caller, often a launch that has not
    // shown its icon yet, must not. The values come asynchronously either way.
    QMetaObject::invokeMethod(this, &AppearanceSettings::join, Qt::QueuedConnection);
}

void AppearanceSettings::join()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The whole message: a slot with a variant argument is not matched against the signal's "v".
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QDBusMessage)));
    read(appearanceGroup, colorSchemeKey);
    read(appearanceGroup, contrastKey);
    read(appearanceGroup, reducedMotionKey);
    read(interfaceGroup, animationsKey);
}

void AppearanceSettings::read(const QString &group, const QString &key)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        store(group, key, unwrap(reply.arguments().constFirst()));
    });
}

void AppearanceSettings::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() == 3)
        store(args[0].toString(), args[1].toString(), unwrap(args[2]));
}

void AppearanceSettings::store(const QString &group, const QString &key, const QVariant &value)
{
    bool moved = false;
    if (group == appearanceGroup && key == colorSchemeKey)
        moved = update(m_colorScheme, asUInt(value));
    else if (group == appearanceGroup && key == contrastKey)
        moved = update(m_contrast, asUInt(value));
    else if (group == appearanceGroup && key == reducedMotionKey)
        moved = update(m_reducedMotion, asUInt(value));
    else if (group == interfaceGroup && key == animationsKey)
        moved = update(m_animations, asBool(value));
    if (moved)
        emit changed();
}
