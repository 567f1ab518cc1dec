/*
 * Narrows the shared received signal to one name and, optionally, one object.
 */
#include "platform/Notifications.h"

QMetaObject::Connection Notifications::observe(const QString &name, const std::optional<QString> &object,
    const QObject *context, std::function<void(const Notice &)> callback)
{
    return connect(
        this, &Notifications::received, context, [name, object, callback = std::move(callback)](const Notice &notice) {
            if (notice.name != name)
                return;
            // With an object given, a notice that carries none is dropped too; without one, every
            // notice of the name passes.
            if (object && notice.object != object)
                return;
            callback(notice);
        });
}
