#pragma once

#include <QString>

// The language of the permission texts. It starts from the user's first preferred language and
// follows the interface language whenever an app changes that (see VL::setLanguage).
namespace VLAccess {

// "ru" for a first preferred language beginning with "ru", "id" for "id" or "in" (the old code
// of Indonesian), otherwise "en"; "en" too when the user names no language at all. Fixed on
// first use, then changed only by setLanguage.
QString language();
void setLanguage(const QString &code);

// The name under which the permissions hub registers its first-run wizard's starter in the
// class registry; the single-instance guard starts it by this name once this copy may run.
inline constexpr char firstRunStarterClass[] = "VLAccessFirstRunStarter";

// Forget the stored language so that the next read computes it again from the preferred
// languages.
void resetLanguageForTesting();

} // namespace VLAccess
