#pragma once

#include "Velmora/core/HubRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// Read-only services over the hub: a word search of the knowledge index and a check that the
// module catalogue, the projects folder, the knowledge files and the projects registry agree.
// Both read files on the caller's thread and write nothing.
namespace VLHub {

// The records holding every word of the query (case ignored, as substrings of heading, text
// and project), those whose heading holds the first word first, file order kept otherwise;
// at most limit of them. A query without words, or a limit of 0 or less, gives none.
QList<VLHubRecord> search(const QString &query, qsizetype limit);

// One short Russian sentence for each problem found, in the order of the checks; empty when
// all is well.
QStringList check();

} // namespace VLHub
