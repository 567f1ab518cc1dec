#include "platform/linux/SessionBusNotifications.h"

#include "platform/linux/SessionBusNotice.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const busPath = "/app/orlin/notices";
const char *const busInterface = "app.orlin.DistributedNotifications";
const char *const busMember = "Notice";

Notifications *&testing()
{
    static Notifications *center = nullptr;
    return center;
}

} // namespace

SessionBusNotifications::SessionBusNotifications()
    : m_bus(QDBusConnection::sessionBus())
{
    // Notices are delivered to this object's thread. The first user may be a worker thread
    // with no event loop of its own; the centre lives for the process on the main thread.
    if (const QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    if (!m_bus.isConnected())
        return;
    // QtDBus routes signals to slots by signature only, so this one connection names its slot.
    m_connected = m_bus.connect(QString(), QLatin1String(busPath), QLatin1String(busInterface),
        QLatin1String(busMember), this, SLOT(onNotice(QString, QString, QString)));
}

void SessionBusNotifications::post(
    const QString &name, const std::optional<QString> &object, const QVariantMap &userInfo)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal
        = QDBusMessage::createSignal(QLatin1String(busPath), QLatin1String(busInterface), QLatin1String(busMember));
    const QJsonArray objectBox { object ? QJsonValue(*object) : QJsonValue() };
    // The object goes as the JSON of a one-element array's content: a quoted text or null.
    QByteArray objectJson = QJsonDocument(objectBox).toJson(QJsonDocument::Compact);
    objectJson = objectJson.mid(1, objectJson.size() - 2);
    signal << name << QString::fromUtf8(objectJson)
           << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(userInfo)).toJson(QJsonDocument::Compact));
    m_bus.send(signal);
}

void SessionBusNotifications::onNotice(const QString &name, const QString &objectJson, const QString &userInfoJson)
{
    emit received(SessionBusNotice::decode(name, objectJson, userInfoJson));
}

Notifications &Notifications::shared()
{
    if (testing())
        return *testing();
    // Kept for the process, like its connection to the session bus.
    static auto *center = new SessionBusNotifications;
    return *center;
}

void Notifications::setForTesting(Notifications *center)
{
    testing() = center;
}
