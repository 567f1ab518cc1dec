#pragma once

#include "platform/Notifications.h"

#include <QList>

// A notification centre for tests: installs itself as the shared centre while it lives,
// records every post and delivers it at once to the observers of this process.
class FakeNotifications final : public Notifications
{
    Q_OBJECT
public:
    FakeNotifications();
    ~FakeNotifications() override;

    void post(const QString &name, const std::optional<QString> &object, const QVariantMap &userInfo) override;

    QStringList postedNames() const;

    QList<Notice> posted;
};
