// What the lab server and its chief folder send to the spec cards, and what the specs cache file
// holds: any bytes as a queue status reply, a chief reply, a memory file, an owner log and a
// cache file.
#include "Velmora/core/Graphemes.h"
#include "Velmora/specs/SpecsFile.h"
#include "Velmora/specs/SpecsParse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const std::optional<QList<VLSpecTask>> tasks = VLSpecsParse::tasks(bytes)) {
        // Long texts are cut to their limits in characters.
        for (const VLSpecTask &task : *tasks) {
            if (VLGraphemes::count(task.text) > 4000 || VLGraphemes::count(task.note) > 1500
                || VLGraphemes::count(task.question) > 800 || VLGraphemes::count(task.answer) > 800)
                std::abort();
        }
    }
    VLSpecsInput input;
    if (const std::optional<VLSpecsParse::Chief> chief = VLSpecsParse::chief(bytes)) {
        if (chief->memory)
            VLSpecsParse::memory(*chief->memory, input);
    }
    VLSpecsParse::memory(bytes, input);
    // The two lists always run side by side.
    if (input.decisions.size() != input.decisionKeys.size())
        std::abort();
    for (const VLSpecNote &note : VLSpecsParse::ownerLog(bytes)) {
        if (note.kind != QLatin1String("owner"))
            std::abort();
    }

    // The cache file: what loads is written and read back the same.
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("specs.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    const std::optional<VLSpecsExport> loaded = VLSpecsFile::load(path);
    if (loaded != VLSpecsFile::decoder(bytes))
        std::abort();
    if (loaded) {
        const std::optional<VLSpecsExport> back = VLSpecsFile::decoder(VLSpecsFile::encoder(*loaded));
        if (!back || !(*back == *loaded))
            std::abort();
    }
    return 0;
}
