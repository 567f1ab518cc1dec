// Installing one planned app, and the whole update run.
#include "Velmora/operations/Updater.h"

#include "Velmora/core/Module.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/Version.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// Leftovers of an install beside the app they belong to are named "." + the bundle's name +
// stagedMark + a number, sometimes with a suffix. The number is the inode of the app that was
// installed when the install began (0 when none was): an entry whose own inode is that number
// is the previous app set aside by the swap, anything else is a new copy that never went in (or
// came back out) and may go.
const QString stagedMark = QStringLiteral(".velmora-");

QString stagedName(const QString &destination, quint64 previousInode)
{
    const QFileInfo info(destination);
    return info.path() + QStringLiteral("/.") + info.fileName() + stagedMark + QString::number(previousInode);
}

std::optional<struct stat> statOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

bool renamed(const QString &from, const QString &to, unsigned flags = 0)
{
    return ::renameat2(
               AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(), flags)
        == 0;
}

// Removes a leftover tree of an app folder that may be half gone already: it is first renamed to
// a name the next run removes whatever it holds, so that an interrupted removal never leaves it
// looking like a previous app set aside.
void discard(const QString &path)
{
    const QString gone
        = QFileInfo(path).path() + QStringLiteral("/.gone-") + newId() + QStringLiteral(".app") + stagedMark + u'0';
    removeTree(renamed(path, gone) ? gone : path);
}

// Puts the staged new app at the destination in one step: the installed path holds the whole
// previous app until it holds the whole new one. The previous app ends at the returned path
// beside it. Where the file system cannot swap two entries, two renames with a moment between
// them do, and the next run finishes or undoes what an interruption leaves.
std::optional<QString> swapIn(const QString &staged, const QString &destination)
{
    if (renamed(staged, destination, RENAME_EXCHANGE))
        return staged;
    if (errno != EINVAL && errno != ENOSYS)
        return std::nullopt;
    const QString aside = staged + QStringLiteral("-prev");
    if (!renamed(destination, aside, RENAME_NOREPLACE))
        return std::nullopt;
    if (!renamed(staged, destination, RENAME_NOREPLACE)) {
        renamed(aside, destination, RENAME_NOREPLACE);
        return std::nullopt;
    }
    return aside;
}

// Puts the previous app, set aside beside the destination, back in place of the new one in one
// step (two renames where the file system cannot swap); the new one is discarded.
bool swapBack(const QString &previous, const QString &destination)
{
    if (renamed(previous, destination, RENAME_EXCHANGE)) {
        discard(previous);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT)
        return false;
    if (statOf(destination)) {
        const QString newOne = stagedName(destination, 0) + QStringLiteral("-") + newId();
        if (!renamed(destination, newOne, RENAME_NOREPLACE))
            return false;
        discard(newOne);
    }
    return renamed(previous, destination, RENAME_NOREPLACE);
}

// Moves the previous app to the rollback folder in place of the copy there. Across file systems
// it is copied under a temporary name first and renamed once whole; only then does the source go.
bool setAside(const QString &previous, const QString &rollbackCopy)
{
    removeTree(rollbackCopy);
    if (renamed(previous, rollbackCopy, RENAME_NOREPLACE))
        return true;
    if (errno != EXDEV)
        return false;
    const QFileInfo info(rollbackCopy);
    const QString part = info.path() + QStringLiteral("/.") + info.fileName() + stagedMark + QStringLiteral("part");
    removeTree(part);
    std::error_code error;
    std::filesystem::copy(fsPath(previous), fsPath(part),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error || !renamed(part, rollbackCopy, RENAME_NOREPLACE)) {
        removeTree(part);
        return false;
    }
    discard(previous);
    return true;
}

// Finishes or undoes what interrupted installs left in the app folders: a previous app set aside
// goes to the rollback folder when a new one is in place, or back in place when none is; every
// other leftover goes. Only this user's entries are touched. Runs under the update lock.
void recoverInterrupted(const QStringList &dirs, const QString &rollbackFolder)
{
    static const QRegularExpression leftover(QStringLiteral("\\A\\.(.+\\.app)") + QRegularExpression::escape(stagedMark)
        + QStringLiteral("([0-9]+)(.*)\\z"));
    for (const QString &dir : dirs) {
        const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString &name : names) {
            const QRegularExpressionMatch m = leftover.match(name);
            if (!m.hasMatch())
                continue;
            const QString path = dir + QLatin1Char('/') + name;
            const std::optional<struct stat> st = statOf(path);
            if (!st || st->st_uid != ::geteuid())
                continue;
            bool parsed = false;
            const quint64 previousInode = m.captured(2).toULongLong(&parsed);
            const QString destination = dir + QLatin1Char('/') + m.captured(1);
            if (!parsed || previousInode == 0 || quint64(st->st_ino) != previousInode || !S_ISDIR(st->st_mode)) {
                discard(path);
            } else if (statOf(destination)) {
                VLHubWriter::makeFolders(rollbackFolder);
                setAside(path, rollbackFolder + QLatin1Char('/') + m.captured(1));
            } else {
                renamed(path, destination, RENAME_NOREPLACE);
            }
        }
    }
}

// Removes this user's work folders and manifest downloads that earlier updates left in the
// temporary folder when they were ended before they could clean up. Runs under the update lock,
// when no other update of this user can be at work.
void sweepWork()
{
    const QString temp = QDir::tempPath();
    const QStringList names
        = QDir(temp).entryList({ QStringLiteral("velmora-up-*"), QStringLiteral("velmora-latest-*") },
            QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = temp + QLatin1Char('/') + name;
        const std::optional<struct stat> st = statOf(path);
        if (st && st->st_uid == ::geteuid())
            removeTree(path); // a link goes itself, never what it leads to
    }
}

// The bundle's identifier as text, empty when it has none.
QString identifierOf(const QVariantMap &plist)
{
    const QVariant identifier = plist.value(QStringLiteral("CFBundleIdentifier"));
    return identifier.typeId() == QMetaType::QString ? identifier.toString() : QString();
}

// Whether the unpacked app is the one the manifest announced: the installed app's identifier
// (when one is installed) and the manifest's version, compared by parts, so that 2.1 is 2.1.0.
bool announced(const QString &newApp, const VLRelease::File &file, const std::optional<VLUpdater::Installed> &current)
{
    const std::optional<QVariantMap> plist = UserDefaults::readFile(newApp + QStringLiteral("/Contents/Info.plist"));
    if (!plist)
        return false;
    if (current) {
        const std::optional<QVariantMap> installed
            = UserDefaults::readFile(current->path + QStringLiteral("/Contents/Info.plist"));
        if (!installed || identifierOf(*installed) != identifierOf(*plist))
            return false;
    }
    const QVariant version = plist->value(QStringLiteral("CFBundleShortVersionString"));
    QList<qint64> inside
        = VLVersionOrder::parts(version.typeId() == QMetaType::QString ? version.toString() : QStringLiteral("0"));
    QList<qint64> expected = VLVersionOrder::parts(file.version);
    const qsizetype length = std::max(inside.size(), expected.size());
    inside.resize(length, 0);
    expected.resize(length, 0);
    return inside == expected;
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

    if (!announced(newApp, file, current))
        return Outcome::failed(QStringLiteral("в архиве нет программы"));

    const QString destination
        = current ? current->path : dirs.value(0) + QLatin1Char('/') + file.app + QStringLiteral(".app");
    const QString rollbackFolder = VLHub::root() + QStringLiteral("/rollback");
    const QString rollbackCopy = rollbackFolder + QLatin1Char('/') + file.app + QStringLiteral(".app");
    QDir().mkpath(VLHubWriter::folderOf(destination));
    VLHubWriter::makeFolders(rollbackFolder);

    // The new app is copied whole beside the installed one, then swapped in by rename: the
    // installed path never holds half an app, and the installed app runs on meanwhile.
    const std::optional<struct stat> before = current ? statOf(destination) : std::nullopt;
    if (current && !before)
        return Outcome::failed(QStringLiteral("не смог отложить прошлую версию"));
    const QString staged = stagedName(destination, before ? quint64(before->st_ino) : 0);
    discard(staged);
    if (tool(QStringLiteral("/usr/bin/ditto"), { newApp, staged }, 300).code != 0) {
        discard(staged);
        return Outcome::failed(QStringLiteral("не смог поставить — вернул прошлую версию"));
    }

    std::optional<QString> previous;
    if (current) {
        if (running && !host) {
            tool(QStringLiteral("/usr/bin/pkill"), { QStringLiteral("-x"), module->exe }, 5);
            QThread::sleep(1);
        }
        previous = swapIn(staged, destination);
        if (!previous) {
            discard(staged);
            if (running && !host)
                system.open(destination);
            return Outcome::failed(QStringLiteral("не смог отложить прошлую версию"));
        }
    } else if (!renamed(staged, destination, RENAME_NOREPLACE)) {
        discard(staged);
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
            if (previous) {
                if (!swapBack(*previous, destination)) {
                    if (setAside(*previous, rollbackCopy))
                        return Outcome::failed(QStringLiteral("не смог вернуть прошлую версию — она в папке отката"));
                    return Outcome::failed(QStringLiteral("не смог вернуть прошлую версию"));
                }
                if (running)
                    system.open(destination);
            }
            return Outcome::failed(QStringLiteral("новая версия не запустилась — вернул прошлую"));
        }
    }
    // A failure here leaves the previous app beside the new one, where the next run finds it.
    if (previous)
        setAside(*previous, rollbackCopy);
    return Outcome::updated(VLVersion::change(current ? current->version : QStringLiteral("—"), file.version));
}

QList<QPair<QString, Outcome>> run(const QString &base, bool missing)
{
    if (base.isEmpty())
        return { { suiteLabel, Outcome::failed(QStringLiteral("нет связи с сервером обновлений")) } };
    const UpdateLock lock;
    if (lock.taken())
        return { { suiteLabel, Outcome::failed(QStringLiteral("обновление уже идёт")) } };
    sweepWork();
    recoverInterrupted(appDirs(), VLHub::root() + QStringLiteral("/rollback"));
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
