#include "Velmora/look/EnvironmentLook.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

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

namespace {

std::optional<qint64> modifiedAt(const QString &file)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
}

// Writes the look file on a thread of its own, one record at a time; a record asked for while
// another is being written replaces any still waiting, so a slider drag costs the disk only as
// many writes as it can take.
class Publisher
{
public:
    struct Job {
        QString file;
        VLLookChoice choice;
        QPointer<QObject> context;
        std::function<void(std::optional<qint64>)> done;
    };

    static Publisher &instance()
    {
        // Never destroyed: writes still pending at exit are finished by the exit hook first.
        static Publisher *publisher = [] {
            auto *p = new Publisher;
            std::atexit([] { Publisher::instance().wait(); });
            return p;
        }();
        return *publisher;
    }

    void post(Job job)
    {
        QMutexLocker locker(&m_lock);
        hookQuit();
        m_pending = std::move(job);
        if (m_busy)
            return;
        m_busy = true;
        m_pool.start([this] { drain(); });
    }

    bool busy()
    {
        QMutexLocker locker(&m_lock);
        return m_busy;
    }

    void wait()
    {
        QMutexLocker locker(&m_lock);
        while (m_busy)
            m_idle.wait(&m_lock);
    }

private:
    Publisher() { m_pool.setMaxThreadCount(1); }

    void hookQuit()
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || m_hooked == app)
            return;
        m_hooked = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { Publisher::instance().wait(); });
    }

    void drain()
    {
        for (;;) {
            std::optional<Job> job;
            {
                QMutexLocker locker(&m_lock);
                job.swap(m_pending);
                if (!job) {
                    m_busy = false;
                    m_idle.wakeAll();
                    return;
                }
            }
            writeNow(*job);
        }
    }

    static void writeNow(const Job &job)
    {
        const std::optional<QByteArray> current = VLLookFiles::read(job.file);
        const std::optional<VLLookChoice> stored = current ? VLLookChoice::fromJson(*current) : std::nullopt;
        if (!stored || !(*stored == job.choice)) {
            if (const std::optional<QByteArray> bytes = job.choice.encoded())
                VLLookFiles::writeAtomically(job.file, *bytes);
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!job.done || !app)
            return;
        // Whether the context still lives is asked on the main thread, where it ends, not here.
        const std::optional<qint64> date = modifiedAt(job.file);
        QMetaObject::invokeMethod(
            app,
            [context = job.context, done = job.done, date] {
                if (context)
                    done(date);
            },
            Qt::QueuedConnection);
    }

    QMutex m_lock;
    QWaitCondition m_idle;
    std::optional<Job> m_pending;
    bool m_busy = false;
    QThreadPool m_pool;
    QPointer<QCoreApplication> m_hooked;
};

} // namespace

std::optional<qint64> modified()
{
    const std::optional<QString> file = path();
    if (!file)
        return std::nullopt;
    waitForWrites();
    return modifiedAt(*file);
}

std::optional<QByteArray> data()
{
    const std::optional<QString> file = path();
    if (!file)
        return std::nullopt;
    waitForWrites();
    return VLLookFiles::read(*file);
}

std::optional<VLLookChoice> read()
{
    const std::optional<QByteArray> bytes = data();
    if (!bytes)
        return std::nullopt;
    return VLLookChoice::fromJson(*bytes);
}

void write(const VLLookChoice &choice, QObject *context, std::function<void(std::optional<qint64>)> done)
{
    const std::optional<QString> file = path();
    if (!file)
        return;
    Publisher::instance().post({ *file, choice, context, std::move(done) });
}

bool writing()
{
    return Publisher::instance().busy();
}

void waitForWrites()
{
    Publisher::instance().wait();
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
