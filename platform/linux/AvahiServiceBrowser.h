#pragma once

#include "platform/PermissionBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>

// A Bonjour browse through the Avahi daemon on the system bus. Create, start and destroy it on
// one thread with an event loop: its handlers run there. Without Avahi it sees nothing.
class AvahiServiceBrowser final : public QObject, public ServiceBrowser
{
    Q_OBJECT
public:
    explicit AvahiServiceBrowser(QString serviceType);
    ~AvahiServiceBrowser() override;

    void start() override;
    void cancel() override;

private slots:
    void onItemNew(const QDBusMessage &message);
    void onItemRemove(const QDBusMessage &message);
    void onFailure(const QDBusMessage &message);

private:
    static QString itemKey(const QDBusMessage &message);
    void free();

    QString m_type;
    QDBusConnection m_bus;
    QString m_path; // the daemon's browser object, once made
    QSet<QString> m_items;
    bool m_cancelled = false;
};
