// Installing one planned app, and the whole update run.
#include "Velmora/operations/Updater.h"

#include "Velmora/core/Module.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/Version.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString suiteLabel = QStringLiteral("Вельмора");
const QString hostId = QStringLiteral("os");
const QString hostAgent = QStringLiteral("app.orlin.os");
const QString lsregister = QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Frameworks/"
                                          "LaunchServices.framework/Support/lsregister");

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Something is at the path, a link included.
bool present(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeTree(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(path), ignored);
}

// Moves a bundle, across file systems too: there by copy, and the source removed only once the
// copy is whole. On failure the source stays and nothing is left at the destination.
bool move(const QString &from, const QString &to)
{
    if (present(to))
        return false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    std::error_code error;
    std::filesystem::copy(fsPath(from), fsPath(to),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error) {
        removeTree(to);
        return false;
    }
    removeTree(from);
    return true;
}

// Puts the rollback copy back at the destination: the new copy goes aside first and is deleted
// only once the old one is back. When the old one cannot come back it stays in the rollback
// folder.
bool restore(const QString &destination, const QString &rollbackCopy)
{
    const QString aside = destination + QStringLiteral(".failed-") + newId();
    if (present(destination) && !move(destination, aside))
        removeTree(destination);
    if (present(destination) || !move(rollbackCopy, destination)) {
        removeTree(aside);
        return false;
    }
    removeTree(aside);
    return true;
}

std::optional<QByteArray> sha256Of(const QString &path)
{
    const int fd = SettingsFile::openRegular(path);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

VLRun::Out tool(const QString &systemPath, const QStringList &arguments, double seconds)
{
    return VLRun::run(ToolTable::path(systemPath), arguments, std::nullopt, seconds);
}

// The work folder of one apply, owner-only, gone with everything in it when the apply returns.
class WorkFolder
{
public:
    WorkFolder()
        : m_path(QDir::tempPath() + QStringLiteral("/velmora-up-") + newId())
    {
        VLHubWriter::makeFolders(m_path);
    }
    ~WorkFolder() { removeTree(m_path); }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    QString path() const { return m_path; }

private:
    QString m_path;
};

// The lock one update run holds; a second run of the same user finds it taken.
class UpdateLock
{
public:
    UpdateLock()
    {
        VLHubWriter::makeFolders(VLHub::root());
        const QByteArray name = QFile::encodeName(VLHub::root() + QStringLiteral("/update.lock"));
        do {
            m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return; // no hub to lock in: the run goes on, as a run with nothing to share
        int locked;
        do {
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno == EWOULDBLOCK)
            m_taken = true;
    }
    ~UpdateLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;
    bool taken() const { return m_taken; }

private:
    int m_fd = -1;
    bool m_taken = false;
};

} // namespace

namespace VLUpdater {

Check startedCheck(const VLRelease::File &file, VLVelmoraSystem &system)
{
    const std::optional<VLModule> module = VLModule::find(file.id);
    if (!module || !system.running(*module))
        return [](const QString &) { return true; };
    return [module = *module, &system](const QString &) {
        for (int probe = 0; probe < 10; ++probe) {
            QThread::sleep(1);
            if (system.running(module))
                return true;
        }
        return false;
    };
}

Outcome apply(const VLRelease::File &file, const QString &base, const QStringList &dirs, VLVelmoraSystem &system,
    const Check &verify, const Check &started)
{
    const std::optional<VLModule> module = VLModule::find(file.id);
    const std::optional<Installed> current = installed(file.app, dirs);
    const bool running = module && system.running(*module);
    const bool host = file.id == hostId;
    if (module && !module->live && running)
        return Outcome::deferred(module->ru + QStringLiteral(" ведёт задачи — обновлю в простое"));

    const WorkFolder work;
    const QString archive = work.path() + QStringLiteral("/m.zip");
    if (!fetch(file.zip, archive, base))
        return Outcome::failed(QStringLiteral("не скачалось"));
    const std::optional<QByteArray> digest = sha256Of(archive);
    if (!digest)
        return Outcome::failed(QStringLiteral("не скачалось"));
    if (QString::fromLatin1(*digest) != file.sha256)
        return Outcome::failed(QStringLiteral("контрольная сумма не сошлась"));
    const QString unpacked = work.path() + QStringLiteral("/x");
    if (tool(QStringLiteral("/usr/bin/ditto"), { QStringLiteral("-x"), QStringLiteral("-k"), archive, unpacked }, 300)
            .code
        != 0)
        return Outcome::failed(QStringLiteral("архив не распаковался"));
    const QString newApp = unpacked + QLatin1Char('/') + file.app + QStringLiteral(".app");
    if (!present(newApp))
        return Outcome::failed(QStringLiteral("в архиве нет программы"));
    if (!verify || !verify(newApp))
        return Outcome::failed(QStringLiteral("подпись не владельца — не ставлю"));

    const QString destination
        = current ? current->path : dirs.value(0) + QLatin1Char('/') + file.app + QStringLiteral(".app");
    const QString rollbackFolder = VLHub::root() + QStringLiteral("/rollback");
    const QString rollbackCopy = rollbackFolder + QLatin1Char('/') + file.app + QStringLiteral(".app");
    QDir().mkpath(VLHubWriter::folderOf(destination));
    VLHubWriter::makeFolders(rollbackFolder);

    if (current) {
        removeTree(rollbackCopy);
        if (running && !host) {
            tool(QStringLiteral("/usr/bin/pkill"), { QStringLiteral("-x"), module->exe }, 5);
            QThread::sleep(1);
        }
        if (!move(destination, rollbackCopy))
            return Outcome::failed(QStringLiteral("не смог отложить прошлую версию"));
    }
    // Puts the previous copy back after a failed copy or start; without one, a new app that did
    // not copy whole goes.
    const auto back = [&](bool removeNew) -> std::optional<Outcome> {
        if (!current) {
            if (removeNew)
                removeTree(destination);
            return std::nullopt;
        }
        if (!restore(destination, rollbackCopy))
            return Outcome::failed(QStringLiteral("не смог вернуть прошлую версию — она в папке отката"));
        if (running)
            system.open(destination);
        return std::nullopt;
    };

    if (tool(QStringLiteral("/usr/bin/ditto"), { newApp, destination }, 300).code != 0) {
        if (const std::optional<Outcome> lost = back(true))
            return *lost;
        return Outcome::failed(QStringLiteral("не смог поставить — вернул прошлую версию"));
    }
    tool(lsregister, { QStringLiteral("-f"), destination }, 20);

    if (host) {
        if (running)
            system.restart(hostAgent);
    } else {
        if (running)
            system.open(destination);
        if (!started || !started(destination)) {
            if (const std::optional<Outcome> lost = back(false))
                return *lost;
            return Outcome::failed(QStringLiteral("новая версия не запустилась — вернул прошлую"));
        }
    }
    return Outcome::updated(VLVersion::change(current ? current->version : QStringLiteral("—"), file.version));
}

QList<QPair<QString, Outcome>> run(const QString &base, bool missing)
{
    if (base.isEmpty())
        return { { suiteLabel, Outcome::failed(QStringLiteral("нет связи с сервером обновлений")) } };
    const UpdateLock lock;
    if (lock.taken())
        return { { suiteLabel, Outcome::failed(QStringLiteral("обновление уже идёт")) } };
    const std::optional<VLRelease> release = latest(base);
    if (!release)
        return { { suiteLabel, Outcome::failed(QStringLiteral("нет связи с сервером обновлений")) } };
    const QStringList dirs = appDirs();
    QList<VLRelease::File> planned = plan(*release, VLHub::settings(), dirs, missing);
    if (planned.isEmpty())
        return { { suiteLabel, Outcome::upToDate() } };
    std::stable_partition(
        planned.begin(), planned.end(), [](const VLRelease::File &file) { return file.id != hostId; });
    QList<QPair<QString, Outcome>> outcomes;
    VLLiveSystem system;
    for (const VLRelease::File &file : planned) {
        const Check started = startedCheck(file, system);
        outcomes << qMakePair(file.app, apply(file, base, dirs, system, signedByOwner, started));
    }
    return outcomes;
}

} // namespace VLUpdater
