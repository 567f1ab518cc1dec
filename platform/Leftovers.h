#pragma once

#include <QString>

// A writer that dies between creating its temporary file and renaming it over the target leaves
// the temporary behind. Those of one target are named `prefix` followed by the six letters and
// digits mkstemp picks; they are removed once they are `minimumAge` seconds old or older, since a
// younger one may belong to a writer in another process that is still at work. Only regular files
// of this user are touched.
namespace Leftovers {

void sweep(const QString &folder, const QString &prefix, int minimumAge = 60);

} // namespace Leftovers
