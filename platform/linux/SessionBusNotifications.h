#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>

// Distributed notices as one D-Bus signal on the user's session bus. Notice names hold dots and
// so cannot be D-Bus member names: every notice travels as the signal "Notice" carrying the
// name, the object as JSON (a text or null) and the user info as a JSON object.
class SessionBusNotifications final : public Notifications
{
    Q_OBJECT
public:
    SessionBusNotifications();

    void post(const QString &name, const std::optional<QString> &object, const QVariantMap &userInfo) override;

    bool connected() const { return m_connected; }

private slots:
    void onNotice(const QString &name, const QString &objectJson, const QString &userInfoJson);

private:
    QDBusConnection m_bus;
    bool m_connected = false;
};
