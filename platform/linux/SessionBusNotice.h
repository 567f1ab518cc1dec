#pragma once

#include "platform/Notifications.h"

#include <QString>

// The content of a received "Notice" signal turned into a notice. The object arrives as the JSON of
// a text or null, the user info as a JSON object; anything else, from any sender on the bus, reads
// as no object and no user info.
namespace SessionBusNotice {

Notice decode(const QString &name, const QString &objectJson, const QString &userInfoJson);

} // namespace SessionBusNotice
