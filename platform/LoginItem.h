#pragma once

#include <QString>

// Opening the app at login. The status values are the system's own: 0 not registered,
// 1 enabled, 2 requires approval, 3 not found.
namespace LoginItem {

enum class Status { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

Status status();
bool registerApp();   // false when it could not be registered
bool unregisterApp(); // false when it could not be unregistered

} // namespace LoginItem
