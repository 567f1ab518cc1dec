#include "Velmora/look/EnvironmentLook.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// A process that has loaded Qt Test is a test: without an explicit VL_LOOK_FILE it gets no look
// file at all, rather than the real one in the account's home.
bool isTestProcess()
{
    for (const char *library : { "libQt6Test.so.6", "libQt6Test.so" }) {
        if (void *handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return true;
        }
    }
    return false;
}

std::optional<QString> workOutPath()
{
    if (qEnvironmentVariableIsSet("VL_LOOK_FILE"))
        return qEnvironmentVariable("VL_LOOK_FILE");
    if (isTestProcess())
        return std::nullopt;
    return Home::account() + QStringLiteral("/.config/orlin/look.json");
}

struct PathState {
    QMutex lock;
    bool known = false;
    std::optional<QString> path;
};

PathState &state()
{
    static PathState s;
    return s;
}

} // namespace

namespace VLEnvironmentLook {

std::optional<QString> path()
{
    PathState &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.known) {
        s.path = workOutPath();
        s.known = true;
    }
    return s.path;
}

void setPath(const std::optional<QString> &path)
{
    PathState &s = state();
    QMutexLocker locker(&s.lock);
    s.path = path;
    s.known = true;
}

void resetPathForTesting()
{
    PathState &s = state();
    QMutexLocker locker(&s.lock);
    s.path.reset();
    s.known = false;
}

std::optional<QString> folder()
{
    const std::optional<QString> file = path();
    if (!file)
        return std::nullopt;
    return VLFolderWatch::folderOf(*file);
}

std::optional<qint64> modified()
{
    const std::optional<QString> file = path();
    if (!file)
        return std::nullopt;
    struct stat info {
    };
    if (::stat(QFile::encodeName(*file).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
}

std::optional<QByteArray> data()
{
    const std::optional<QString> file = path();
    if (!file)
        return std::nullopt;
    return VLLookFiles::read(*file);
}

std::optional<VLLookChoice> read()
{
    const std::optional<QByteArray> bytes = data();
    if (!bytes)
        return std::nullopt;
    return VLLookChoice::fromJson(*bytes);
}

void write(const VLLookChoice &choice)
{
    const std::optional<QString> file = path();
    if (!file)
        return;
    if (const std::optional<VLLookChoice> current = read(); current && *current == choice)
        return;
    const std::optional<QByteArray> bytes = choice.encoded();
    if (!bytes)
        return;
    VLLookFiles::writeAtomically(*file, *bytes);
}

bool write(const QByteArray &bytes)
{
    const std::optional<QString> file = path();
    if (!file)
        return false;
    const std::optional<VLLookChoice> choice = VLLookChoice::fromJson(bytes);
    if (!choice || !choice->isValid())
        return false;
    return VLLookFiles::writeAtomically(*file, bytes);
}

} // namespace VLEnvironmentLook

namespace VLLookFiles {

std::optional<QByteArray> read(const QString &path)
{
    return SettingsFile::read(path);
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    // A look file that is a link (kept with the user's other settings, say) stays one: the
    // file it leads to is replaced.
    QString target = path;
    QFileInfo link(path);
    for (int depth = 0; depth < 16 && link.isSymLink(); ++depth) {
        target = link.symLinkTarget();
        link.setFile(target);
    }
    // The look files are the user's own: owner-only, like the hub's, and in folders of ours
    // that only the owner may enter. A failed folder shows when the file cannot be written.
    VLHubWriter::makeFolders(VLHubWriter::folderOf(target));
    return !VLHubWriter::writeAtomically(target, bytes).has_value();
}

} // namespace VLLookFiles
