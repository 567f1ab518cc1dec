// The hub's files read back by every suite app (an icon record, the menu-bar settings, the hidden
// list, the suite settings), the rules applied to what they hold, and the parsers of tool output
// and of the Focus file: any bytes as each of them.
#include "Parcelo/main/engine/Parse.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/MenuBarHub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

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
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    (void)Parse::firewallBlockAll(QString::fromUtf8(bytes));
    (void)Parse::focusActive(bytes);

    static QTemporaryDir folder(scratch());
    static const QString root = folder.path();
    put(VLMenuBar::settingsFile(root), bytes);
    put(VLMenuBar::hiddenFile(root), bytes);
    put(VLMenuBar::velmoraSettingsFile(root), bytes);
    put(QDir(VLMenuBar::iconsDir(root)).filePath(QStringLiteral("app.orlin.fuzz.json")), bytes);

    const VLMenuBarSettings settings = VLMenuBar::settings(root);
    const QStringList hidden = VLMenuBar::hidden(root);
    const bool oneIcon = VLMenuBar::oneIcon(root);
    const QList<VLMenuBarIconRecord> records = VLMenuBar::registered(root);

    QStringList known = hidden;
    for (const VLMenuBarIconRecord &record : records) {
        known << record.bundle;
        (void)record.alive();
        // A record that was read is written back as it stands: it must read again unchanged.
        const QJsonObject json = record.toJson();
        if (!VLHubWriter::prettyJSON(json))
            continue;
        const auto again = VLMenuBarIconRecord::fromJson(json);
        if (!again || !(*again == record))
            std::abort();
    }
    known << settings.order << settings.hidden << settings.hotkeys.keys();
    for (bool host : { false, true }) {
        (void)VLMenuBar::hiddenList(known, settings, oneIcon, host, settings.pinned.value_or(QStringList {}));
        (void)VLMenuBar::ordered(known, settings.order, [](const QString &id) { return id; });
    }
    const auto again = VLMenuBarSettings::fromJson(settings.toJson());
    if (!again || !(*again == settings))
        std::abort();
    return 0;
}
