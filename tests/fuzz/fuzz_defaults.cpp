// The defaults store's reader: any bytes as a domain's property-list file, binary or XML.
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// Inputs are written to a file each run: in memory where the system has such a folder, since on a
// disk every rewrite of a file queues a write-back that slows the runs many times over.
QString scratch()
{
    const QString memory = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
    return base + QStringLiteral("/vl-fuzz-XXXXXX");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder(scratch());
    static const QString path = folder.filePath(QStringLiteral("fuzz.plist"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();
    const auto values = UserDefaults::readFile(path);
    if (values) {
        // Walk what was read, as the typed getters do.
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            (void)it.value().toString();
    }
    return 0;
}
