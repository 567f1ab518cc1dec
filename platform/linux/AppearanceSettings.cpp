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

} // namespace

AppearanceSettings &AppearanceSettings::shared()
{
    static auto *settings = new AppearanceSettings;
    return *settings;
}

AppearanceSettings::AppearanceSettings()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The whole message: a slot with a variant argument is not matched against the signal's "v".
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QDBusMessage)));
    read(colorSchemeKey);
    read(contrastKey);
}

void AppearanceSettings::read(const QString &key)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << key;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        store(key, unwrap(reply.arguments().constFirst()));
    });
}

void AppearanceSettings::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() == 3 && args[0].toString() == appearanceGroup)
        store(args[1].toString(), unwrap(args[2]));
}

void AppearanceSettings::store(const QString &key, const QVariant &value)
{
    std::optional<uint> *field = key == colorSchemeKey ? &m_colorScheme : key == contrastKey ? &m_contrast : nullptr;
    if (!field)
        return;
    const std::optional<uint> next = asUInt(value);
    if (next == *field)
        return;
    *field = next;
    emit changed();
}
