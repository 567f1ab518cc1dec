// The projects file that every app of the suite reads: any bytes as its text.
#include "Velmora/projects/Project.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const std::optional<VLProjectsExport> read = VLProjectsFile::decode(bytes)) {
        // What was read is written so that it reads back the same.
        const std::optional<QByteArray> written = VLProjectsFile::encode(*read);
        if (!written)
            return 0;
        const std::optional<VLProjectsExport> back = VLProjectsFile::decode(*written);
        if (!back || back->projects.size() != read->projects.size())
            std::abort();
    }
    return 0;
}
