#pragma once

#include <QString>

struct Bundle;

// Version texts as the user sees them: build suffixes removed, a version joined with its build,
// and the wording of a change from one version to the next.
namespace VLVersion {

// Every build suffix right after a digit removed: "1.4.2 (87)" and "1.4.2+87" give "1.4.2";
// "1.4.2-beta" and "(…)" parts holding a blank stay.
QString text(const QString &version);

// The version alone when the build is empty or the same text, else "version (build)".
QString key(const QString &version, const QString &build);

// The bundle's short version string when it has one as text, else the fallback; cleaned of
// build suffixes either way.
QString current(const Bundle &bundle, const QString &fallback);

// "old → new", or "old → новая сборка" when only the build changed.
QString change(const QString &oldVersion, const QString &newVersion);

} // namespace VLVersion
