#include "Velmora/devices/Send.h"

#include "Velmora/devices/Elsewhere.h"
#include "platform/OwnerAuth.h"
#include "platform/SharingService.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// How long the end of the process waits for the book's writer: the suite's quit ends the process
// 2 s after it was asked, whatever is left by then.
constexpr int endWaitMs = 1500;

// One writer thread takes the saves in the order asked, so that the changes land in the order
// they were made, and the main thread never waits for the disk. Saves still under way when the
// process ends are finished first.
QThreadPool &bookWriter()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        std::atexit([] { bookWriter().waitForDone(endWaitMs); });
        return made;
    }();
    return *pool;
}

// The application ends its objects and returns from its loop before the process ends: the quit
// waits for the writer there. Main thread only.
void waitAtQuit()
{
    static QPointer<QCoreApplication> hooked;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || hooked == app)
        return;
    hooked = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { bookWriter().waitForDone(endWaitMs); });
}

} // namespace

struct VLSend::Unsaved {
    QMutex lock;
    VLSendBookChanges changes; // the main thread adds, the writer drops what the file took
};

VLSend &VLSend::shared()
{
    static VLSend *instance = [] {
        auto *made = new VLSend;
        // Published fields live on the main thread whichever thread asked first.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *instance;
}

VLSend::VLSend()
    : m_unsaved(std::make_shared<Unsaved>())
{
    m_book = VLSendBook::load(file());
    attach();
}

void VLSend::attach()
{
    // The handler holds the model weakly and does its work in a later turn of the main loop.
    QPointer<VLSend> self(this);
    VLElsewhere::shared().onFinish
        = [self](const QString &project, const QString &name, const VLDevice &device, const VLInstallJob &job) {
              if (!self)
                  return;
              QMetaObject::invokeMethod(
                  self.data(),
                  [self, project, name, device, job] {
                      if (self)
                          self->installFinished(project, name, device, job);
                  },
                  Qt::QueuedConnection);
          };
}

QDateTime VLSend::now()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

QString VLSend::korvidFolder()
{
    return VLElsewhere::home() + u"/Library/Application Support/Корвид"_s;
}

QString VLSend::file()
{
    return VLSendBook::file();
}

void VLSend::setFile(const QString &path)
{
    VLSendBook::setFile(path);
}

void VLSend::note(const VLSendRecord &record, const std::optional<VLDevice> &device)
{
    m_book.note(record, device);
    {
        QMutexLocker locker(&m_unsaved->lock);
        m_unsaved->changes.note(record, device);
    }
    emit changed();
    save();
}

void VLSend::remember(const VLDevice &device, const std::optional<QDateTime> &sent)
{
    const VLSendBook before = m_book;
    m_book.remember(device, sent);
    if (m_book == before)
        return;
    {
        QMutexLocker locker(&m_unsaved->lock);
        m_unsaved->changes.remember(device, sent);
    }
    emit changed();
}

void VLSend::save()
{
    ++m_saves;
    waitAtQuit();
    (void)QtConcurrent::run(&bookWriter(), [path = file(), unsaved = m_unsaved] {
        VLSendBookChanges changes;
        {
            QMutexLocker locker(&unsaved->lock);
            changes = unsaved->changes;
        }
        if (changes.isEmpty() || !VLSendBook::save(path, changes))
            return;
        QMutexLocker locker(&unsaved->lock);
        unsaved->changes.dropFirst(changes.size());
    });
}

void VLSend::waitForSaves()
{
    bookWriter().waitForDone();
}

QList<VLSendRecord> VLSend::history(const QString &project) const
{
    QList<VLSendRecord> records;
    for (auto it = m_book.history.crbegin(); it != m_book.history.crend(); ++it) {
        if (it->project == project)
            records.append(*it);
    }
    return records;
}

void VLSend::owner(const QString &reason, std::function<void(bool granted)> reply)
{
    OwnerAuth::shared().ask(
        reason, [reply = std::move(reply)](const OwnerAuth::Answer &answer) { reply(answer.granted); });
}

void VLSend::installFinished(
    const QString &project, const QString &name, const VLDevice &device, const VLInstallJob &job)
{
    VLSendRecord record;
    record.date = now();
    record.project = project;
    record.name = name;
    record.method = u"device"_s;
    record.target = device.name;
    record.deviceId = device.id;
    record.version = m_versions.value(project).value(device.kind);
    record.ok = job.state == VLInstallJob::State::done;
    record.result = job.result;
    note(record, device);
    // A phone's installed version comes from the installer app's files, which the install changed.
    if (device.kind != VLDevice::Kind::mac)
        refresh(project);
}

void VLSend::setStatus(const QString &project, const VLSendStatus &status)
{
    const auto found = m_status.constFind(project);
    if (found != m_status.cend() && *found == status)
        return;
    m_status.insert(project, status);
    emit changed();
}

void VLSend::noteSend(const QString &project, const QString &name, const QString &method, const QString &target,
    bool ok, const QString &result, const QString &version)
{
    VLSendRecord record;
    record.date = now();
    record.project = project;
    record.name = name;
    record.method = method;
    record.target = target;
    record.version = version;
    record.ok = ok;
    record.result = result;
    note(record, std::nullopt);
}

void VLSend::resetForTesting()
{
    waitForSaves();
    m_book = {};
    m_status.clear();
    m_versions.clear();
    m_korInstalled.clear();
    for (auto &[number, share] : m_airdrops) {
        share.service->disconnect(this);
        share.service.release()->deleteLater();
    }
    m_airdrops.clear();
    m_unsaved = std::make_shared<Unsaved>();
    m_refreshes = 0;
    m_saves = 0;
    attach();
    emit changed();
}
