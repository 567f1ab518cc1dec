// The update host's manifest: any bytes as latest.json, and any text as an app version.
#include "Velmora/core/Release.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (const std::optional<VLRelease> release = VLRelease::fromJson(value)) {
        // What was read is written and read back the same.
        if (VLRelease::fromJson(release->toJson()) != release)
            std::abort();
        for (const VLRelease::File &file : release->files) {
            // A version is never newer than itself.
            if (VLVersionOrder::newer({ file.version, file.build }, { file.version, file.build }))
                std::abort();
        }
    }
    const QString text = QString::fromUtf8(bytes);
    (void)VLVersionOrder::parts(text);
    if (VLVersionOrder::newer({ text, 0 }, { text, 0 }))
        std::abort();
    return 0;
}
