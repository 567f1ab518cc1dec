/*
 * Hands a project's app or phone package to other devices through AirDrop or iCloud Drive. Both
 * ways find a source on the calling thread, then pack and, for iCloud, copy on a worker thread,
 * and come back to this object through a queued call, so the statuses and the book are touched
 * only there. An AirDrop share then stays in m_airdrops, which owns its service, until the first
 * answer ends it. The iCloud copy goes through a temporary file and a rename. Workers hold a plain
 * pointer to the object, which has to outlive them.
 */
#include "Velmora/devices/Send.h"

#include "Velmora/access/agent/Descriptor.h"
#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/LocalFiles.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"
#include "platform/SharingService.h"
#include "platform/ToolTable.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString noSource
    = u"Нет ни .app, ни собранного apk/ipa. Поставь «На моё устройство» — Корвид сам соберёт под телефон."_s;

// Where a phone package may lie, relative to the project folder, in the order looked at.
const char *const buildFolders[]
    = { "build/app/outputs/flutter-apk", "build/app/outputs/apk/release", "build/ios/ipa", "build", "dist" };

QString withoutTrailingSlashes(QString path)
{
    // With the slash left on, "Demo.app/" would have an empty file name and suffix, and prepare()
    // would not see a bundle. A lone "/" stays as it is.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

VLSendStatus shareStatus(const QString &method, VLSendStatus::State state, const QString &text)
{
    return { method, state, text, {}, std::nullopt };
}

// The iCloud Drive copy: the copied file's path, or why it failed.
struct Copied {
    // Empty when packing failed, since the file name is known only after it.
    QString destination;
    std::optional<QString> error;
};

// Copies the open regular file `in` into `folder` (open) as `name`: through a new temporary beside
// it that is then renamed over the name, so a file or link already there is replaced and never
// written through, and a folder of that name goes with what it holds. Nothing but these
// descriptors is used, so a folder swapped for a link meanwhile leads nowhere else.
std::optional<QString> copyInto(int in, int folder, const QByteArray &name)
{
    // The UUID keeps two copies of the same name apart, and lying in the target folder keeps the
    // rename within one file system.
    const QByteArray temporary
        = '.' + name + ".vl-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    VLDescriptor out(
        ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.isOpen())
        return QString::fromLocal8Bit(std::strerror(errno));
    // The code comes in as a value because unlinkat may overwrite errno before the text is made.
    const auto failed = [&](int code) {
        ::unlinkat(folder, temporary.constData(), 0);
        return QString::fromLocal8Bit(std::strerror(code));
    };
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        // write() may take less than it was given: of 65536 bytes it may take 40000, and the next
        // turn offers the remaining 25536 from there. An interrupted call counts as 0 bytes and is
        // tried again.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer.constData() + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                return failed(errno);
            done += std::max<ssize_t>(put, 0);
        }
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) == 0)
        return std::nullopt;
    // These codes mean that a folder holds the name, which a file cannot be renamed over. Any
    // other error ends the copy and leaves what was there.
    if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST)
        return failed(errno);
    try {
        // The old folder goes only now, when the new file is completely written; removeAt reports
        // failure by throwing, hence the catch.
        VLLocalFiles::removeAt(folder, name);
    } catch (const VLSystemFileError &error) {
        return failed(error.code());
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
        return failed(errno);
    return std::nullopt;
}

Copied copyIntoDrive(const QString &folder, const QString &source)
{
    // Packing comes first because it decides the name: "Demo.app" arrives in the Drive as
    // "Demo.zip", while an apk or ipa keeps its own name.
    const std::optional<QString> file = VLSend::prepare(source);
    if (!file)
        return { {}, u"не удалось упаковать"_s };
    const QString fileName = QFileInfo(*file).fileName();
    const QString destination = folder + QLatin1Char('/') + fileName;
    if (const std::optional<QString> error = VLHubWriter::makeFolders(folder))
        return { destination, *error };
    // Only a regular file is copied: a pipe or a device of that name would never end.
    const VLDescriptor in(SettingsFile::openRegular(*file));
    if (!in.isOpen())
        return { destination, u"не файл: "_s + fileName };
    // The file read is the one checked: the non-blocking open was only for the check.
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    // O_NOFOLLOW refuses a link in place of the last folder. From here on the folder is known by
    // its descriptor, not by its path.
    const VLDescriptor into(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into.isOpen())
        return { destination, QString::fromLocal8Bit(std::strerror(errno)) };
    if (const std::optional<QString> error = copyInto(in.get(), into.get(), QFile::encodeName(fileName)))
        return { destination, *error };
    return { destination, std::nullopt };
}

} // namespace

// An existing app wins whatever its age. Otherwise the most recently modified apk or ipa in the
// build folders is taken, or nothing when there is none.
std::optional<QString> VLSend::source(const std::optional<QString> &appPath, const std::optional<QString> &projectPath)
{
    if (appPath && QFileInfo::exists(*appPath))
        return *appPath;
    if (!projectPath)
        return std::nullopt;
    std::optional<QFileInfo> candidate;
    qint64 candidateTime = std::numeric_limits<qint64>::min();
    for (const char *folder : buildFolders) {
        const QDir dir(*projectPath + QLatin1Char('/') + QLatin1String(folder));
        // The listing does not go into subfolders, which is why "build/ios/ipa" is looked at apart
        // from "build". A folder that does not exist gives an empty list.
        const QFileInfoList entries
            = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString extension = entry.suffix().toLower();
            if (extension != u"apk"_s && extension != u"ipa"_s)
                continue;
            const QDateTime modified = entry.lastModified();
            // A date that cannot be read counts as the distant past.
            const qint64 time = modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            // The first package is taken even with an unreadable date, as its time would not be
            // greater than the starting minimum. Later ones must be strictly newer, so with equal
            // times the earlier folder wins, then the earlier name.
            if (!candidate || time > candidateTime) {
                candidate = entry;
                candidateTime = time;
            }
        }
    }
    if (!candidate)
        return std::nullopt;
    return candidate->filePath();
}

// A bundle is a folder, so it is packed into a zip, and anything else comes back unchanged. Blocks
// until the packing ends, so it is called from worker threads.
std::optional<QString> VLSend::prepare(const QString &file)
{
    const QFileInfo bundle(withoutTrailingSlashes(file));
    if (bundle.suffix() != u"app"_s)
        return file;
    // A folder of our own, new and private: the archive is nobody else's to read or replace.
    const QString folder
        = QDir::tempPath() + u"/vl-send-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir fails when the path already exists, unlike mkpath, so success means that the folder is
    // new, and its mode holds from the start.
    if (!QDir().mkpath(QDir::tempPath()) || ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return std::nullopt;
    // Only the last suffix is dropped: "My.Tool.app" gives "My.Tool.zip".
    const QString archive = folder + QLatin1Char('/') + bundle.completeBaseName() + u".zip"_s;
    // No deadline, as a large bundle may take long. --keepParent puts the .app folder itself into
    // the archive, not just its contents.
    const VLRun::Out out = VLRun::run(ToolTable::path(u"/usr/bin/ditto"_s),
        { u"-c"_s, u"-k"_s, u"--sequesterRsrc"_s, u"--keepParent"_s, bundle.filePath(), archive }, std::nullopt,
        std::numeric_limits<double>::infinity());
    if (!out.started || out.code != 0)
        return std::nullopt;
    return archive;
}

QString VLSend::icloudRoot()
{
    return Home::account() + u"/Library/Mobile Documents/com~apple~CloudDocs"_s;
}

// Finds and packs the file; airdropReady() then opens the share, and airdropEnded() closes it.
// Failures before the share opens only set the status and leave no record in the book.
void VLSend::airdrop(const QString &project, const QString &name, const std::optional<QString> &appPath,
    const std::optional<QString> &projectPath)
{
    const std::optional<QString> found = source(appPath, projectPath);
    if (!found) {
        setStatus(project, shareStatus(u"airdrop"_s, VLSendStatus::State::failed, noSource));
        return;
    }
    const QString from = *found;
    setStatus(project,
        shareStatus(
            u"airdrop"_s, VLSendStatus::State::running, u"Упаковываю "_s + QFileInfo(from).fileName() + u"…"_s));
    VLSend *self = this;
    (void)QtConcurrent::run([self, project, name, from] {
        const std::optional<QString> file = prepare(from);
        QMetaObject::invokeMethod(
            self, [self, project, name, from, file] { self->airdropReady(project, name, from, file); },
            Qt::QueuedConnection);
    });
}

void VLSend::airdropReady(
    const QString &project, const QString &name, const QString &source, const std::optional<QString> &file)
{
    if (!file) {
        setStatus(project,
            shareStatus(
                u"airdrop"_s, VLSendStatus::State::failed, u"Не удалось упаковать "_s + QFileInfo(source).fileName()));
        return;
    }
    const QList<QUrl> items { QUrl::fromLocalFile(*file) };
    std::unique_ptr<SharingService> service = SharingService::airDrop();
    // The message gives the path because a packed file lies in a temporary folder that the user
    // would hardly find.
    if (!service || !service->canPerform(items)) {
        setStatus(project,
            shareStatus(u"airdrop"_s, VLSendStatus::State::failed,
                u"AirDrop недоступен — включи Wi-Fi и Bluetooth. Файл: "_s + *file));
        return;
    }
    // Each share is known by its own number: the answers may come from any thread, and an answer
    // that comes after the share ended finds nothing to end.
    const quint64 share = ++m_lastShare;
    // Taken before the service is moved into the map, as the connections and perform() still need
    // it.
    SharingService *raw = service.get();
    connect(
        raw, &SharingService::didShare, this, [this, share] { airdropEnded(share, true, u"✓ Передано по AirDrop"_s); },
        Qt::QueuedConnection);
    // Queued like the one above, so airdropEnded() never runs inside the service's own signal.
    connect(
        raw, &SharingService::didFail, this,
        [this, share](const QList<QUrl> &, int code, const QString &, const QString &description) {
            // A cancellation is the same code whatever the domain says.
            airdropEnded(share, false,
                code == SharingService::cancelledCode ? u"Отменено"_s : QString(u"✗ AirDrop: "_s + description));
        },
        Qt::QueuedConnection);
    // The share must be in the map before perform(), because airdropEnded() drops an answer whose
    // number it does not find.
    m_airdrops.emplace(share, Share { project, name, std::move(service) });
    setStatus(project, shareStatus(u"airdrop"_s, VLSendStatus::State::running, u"Выбери устройство в окне AirDrop…"_s));
    // The system's window comes to the front by itself.
    raw->perform(items);
}

void VLSend::airdropEnded(quint64 share, bool ok, const QString &text)
{
    const auto found = m_airdrops.find(share);
    if (found == m_airdrops.end())
        return; // a second answer for one share
    // Copied out first, since erasing the entry destroys its strings.
    const QString project = found->second.project;
    const QString name = found->second.name;
    // Released from the map so that erasing does not delete the service at once; deleteLater()
    // leaves that to the event loop.
    SharingService *service = found->second.service.release();
    m_airdrops.erase(found);
    service->disconnect(this);
    service->deleteLater();
    setStatus(project, shareStatus(u"airdrop"_s, ok ? VLSendStatus::State::done : VLSendStatus::State::failed, text));
    // Cancelled and failed shares are recorded too, with the text that the status shows.
    noteSend(project, name, u"airdrop"_s, u"AirDrop"_s, ok, text);
}

// The Drive's folder existing is the test for iCloud Drive being on. A missing folder or source
// only sets a status; once the copy has been tried, its outcome also goes into the book.
void VLSend::icloud(const QString &project, const QString &name, const std::optional<QString> &appPath,
    const std::optional<QString> &projectPath)
{
    const QString root = icloudRoot();
    if (!QFileInfo::exists(root)) {
        setStatus(project,
            shareStatus(u"icloud"_s, VLSendStatus::State::failed,
                u"iCloud Drive не включён на этом Маке (Настройки → Apple ID → iCloud → iCloud Drive)"_s));
        return;
    }
    const std::optional<QString> found = source(appPath, projectPath);
    if (!found) {
        setStatus(project, shareStatus(u"icloud"_s, VLSendStatus::State::failed, noSource));
        return;
    }
    const QString from = *found;
    setStatus(project,
        shareStatus(u"icloud"_s, VLSendStatus::State::running,
            u"Копирую "_s + QFileInfo(from).fileName() + u" в iCloud Drive…"_s));
    VLSend *self = this;
    (void)QtConcurrent::run([self, project, name, from, root] {
        const Copied copied = copyIntoDrive(root + u"/Передачи"_s, from);
        QMetaObject::invokeMethod(
            self,
            [self, project, name, copied] {
                // The absence of an error decides, not the destination, which is also filled in
                // when a later step fails.
                const bool ok = !copied.error;
                const QString text = ok ? QString(u"✓ В iCloud Drive → Передачи → "_s
                                         + QFileInfo(copied.destination).fileName() + u" (выгрузится сам)"_s)
                                        : QString(u"✗ iCloud Drive: "_s + *copied.error);
                self->setStatus(project,
                    shareStatus(u"icloud"_s, ok ? VLSendStatus::State::done : VLSendStatus::State::failed, text));
                self->noteSend(project, name, u"icloud"_s, u"iCloud Drive"_s, ok, text);
                if (ok)
                    Workspace::shared().reveal(copied.destination);
            },
            Qt::QueuedConnection);
    });
}
