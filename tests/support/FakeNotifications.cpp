/*
 * Stands in for the shared notification centre: a post is appended to the record before the signal
 * goes out, so an observer that looks at the record already finds it there.
 */
#include "support/FakeNotifications.h"

FakeNotifications::FakeNotifications()
{
    Notifications::setForTesting(this);
}

FakeNotifications::~FakeNotifications()
{
    Notifications::setForTesting(nullptr);
}

void FakeNotifications::post(const QString &name, const std::optional<QString> &object, const QVariantMap &userInfo)
{
    const Notice notice { name, object, userInfo };
    posted.append(notice);
    emit received(notice);
}

QStringList FakeNotifications::postedNames() const
{
    QStringList names;
    for (const Notice &notice : posted)
        names.append(notice.name);
    return names;
}
