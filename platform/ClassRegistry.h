#pragma once

#include <QString>

#include <functional>
#include <optional>

// Classes that other code finds by name at run time and sends the class message "start".
// A library registers its class explicitly from the app's start-up (a static initialiser could
// be dropped by the linker), and a caller that finds no class of that name simply goes on.
namespace ClassRegistry {

using Start = std::function<void()>;

void add(const QString &name, Start start);
std::optional<Start> find(const QString &name);
void removeForTesting(const QString &name);

} // namespace ClassRegistry
