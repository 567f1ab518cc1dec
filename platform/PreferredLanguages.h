#pragma once

#include <QStringList>

#include <optional>

// The user's interface languages, most preferred first ("ru-RU", "en-GB", …). Several texts of
// the suite take their language from the first entry, each with its own rule for an empty list.
namespace PreferredLanguages {

QStringList list();

// Tests give a fixed list (possibly empty); nullopt returns to the system's.
void setForTesting(std::optional<QStringList> languages);

} // namespace PreferredLanguages
