#include "platform/UserDefaults.h"

#include "platform/FileLock.h"
#include "platform/Home.h"
#include "platform/Leftovers.h"
#include "platform/PrivateFolder.h"
#include "platform/SettingsFile.h"
#include "platform/SystemLog.h"
#include "platform/linux/PlistCoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// What every store of one domain file in this process shares.
struct UserDefaultsDomain {
    explicit UserDefaultsDomain(QString file)
        : path(std::move(file))
    { }

    const QString path;

    QMutex mutex; // guards everything below
    bool loaded = false;
    QVariantMap disk; // the file as last read or written
    bool unreadable = false; // the file exists but is no property list we can read
    qint64 stampNs = -1; // modification time in ns and size of that file; -1: no file
    qint64 size = -1;
    struct Change {
        QVariant value; // invalid: the key is removed
        quint64 serial = 0;
    };
    QMap<QString, Change> pending; // written in this process, not yet on disk
    quint64 serial = 0;

    QMutex writing; // one write of the domain at a time in this process
};

namespace {

using Domain = UserDefaultsDomain;

// How long a burst of writes may gather before the file is written.
constexpr auto coalescing = std::chrono::milliseconds(40);

void stamp(const QString &path, qint64 *ns, qint64 *size)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *ns = -1;
        *size = -1;
        return;
    }
    *ns = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    *size = static_cast<qint64>(st.st_size);
}

// The file's dictionary; nothing when it is missing or unreadable (`unreadable` tells which).
std::optional<QVariantMap> readDomainFile(const QString &path, bool *unreadable)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path);
    std::optional<QVariantMap> values;
    if (bytes)
        values = PlistCoding::decode(*bytes);
    struct stat st {
    };
    *unreadable = !values && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    return values;
}

// Replaces the file atomically, readable by the owner alone (it holds the send history).
bool saveDomainFile(const QString &path, const QVariantMap &values)
{
    const std::optional<QByteArray> data = PlistCoding::encode(values);
    if (!data)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(*data) != data->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Takes the file up again when another process changed it. Called with the domain's mutex held.
void refresh(Domain &d)
{
    qint64 ns = -1, size = -1;
    stamp(d.path, &ns, &size);
    if (d.loaded && ns == d.stampNs && size == d.size)
        return;
    bool unreadable = false;
    d.disk = readDomainFile(d.path, &unreadable).value_or(QVariantMap());
    d.unreadable = unreadable;
    d.stampNs = ns;
    d.size = size;
    d.loaded = true;
}

// Writes the domain's pending changes over what the file holds now: only the keys written here
// change, so the other keys stay as other processes left them.
bool writeDomain(Domain &d)
{
    QMutexLocker writing(&d.writing);
    QMap<QString, Domain::Change> changes;
    {
        QMutexLocker locker(&d.mutex);
        changes = d.pending;
    }
    if (changes.isEmpty())
        return true;

    PrivateFolder::make(QFileInfo(d.path).absolutePath()); // a failure shows when writing
    qint64 ns = -1, size = -1;
    bool ok = true;
    QVariantMap values;
    {
        FileLock lock(d.path);
        // The temporaries of writers killed before their rename ("<domain>.plist.XXXXXX").
        Leftovers::sweep(QFileInfo(d.path).absolutePath(), QFileInfo(d.path).fileName() + QLatin1Char('.'));
        bool unreadable = false;
        // A file that cannot be read is replaced: its keys have read as absent all along.
        const std::optional<QVariantMap> current = readDomainFile(d.path, &unreadable);
        values = current.value_or(QVariantMap());
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it->value.isValid())
                values.insert(it.key(), it->value);
            else
                values.remove(it.key());
        }
        if (current || unreadable || !values.isEmpty())
            ok = saveDomainFile(d.path, values);
        stamp(d.path, &ns, &size);
    }

    QMutexLocker locker(&d.mutex);
    if (!ok) {
        SystemLog::write(QStringLiteral("UserDefaults: could not write ") + d.path);
        return false;
    }
    d.disk = values;
    d.unreadable = false;
    d.stampNs = ns;
    d.size = size;
    d.loaded = true;
    // Changes made while the file was written stay pending for the next write.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const auto now = d.pending.constFind(it.key());
        if (now != d.pending.cend() && now->serial == it->serial)
            d.pending.remove(it.key());
    }
    return true;
}

struct Stores {
    QMutex lock;
    QString standardDomain = QStringLiteral("app.orlin.parcelo");
    QHash<QString, std::shared_ptr<UserDefaults>> byDomain;
    // Stores handed out stay alive for the process, even across a reset, since callers keep
    // references to them.
    QList<std::shared_ptr<UserDefaults>> retired;
    QHash<QString, std::shared_ptr<Domain>> byPath;
};

// Never destroyed: the exit handler still needs it while static objects go away.
Stores &stores()
{
    static Stores *s = new Stores;
    return *s;
}

UserDefaults &storeFor(const QString &domain)
{
    Stores &s = stores();
    {
        QMutexLocker locker(&s.lock);
        if (const auto found = s.byDomain.constFind(domain); found != s.byDomain.cend())
            return **found;
    }
    auto made = std::make_shared<UserDefaults>(domain); // takes the lock itself
    QMutexLocker locker(&s.lock);
    auto &slot = s.byDomain[domain];
    if (!slot)
        slot = std::move(made);
    return *slot;
}

std::shared_ptr<Domain> domainFor(const QString &path)
{
    Stores &s = stores();
    QMutexLocker locker(&s.lock);
    auto &slot = s.byPath[path];
    if (!slot)
        slot = std::make_shared<Domain>(path);
    return slot;
}

// The one thread that writes domains in the background. At exit it stops and whatever is still
// pending is written on the exiting thread; when the application quits, pending writes are
// written before its objects go away.
class Writer
{
public:
    static Writer &instance()
    {
        static Writer *w = [] {
            auto *writer = new Writer;
            std::atexit([] {
                Writer::instance().stop();
                UserDefaults::synchronizeAll();
            });
            return writer;
        }();
        return *w;
    }

    // False once the process is exiting: the caller then writes itself.
    bool schedule(std::shared_ptr<Domain> domain)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (m_stopped)
            return false;
        hookQuit();
        m_queue.push_back(std::move(domain));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_one();
        return true;
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void hookQuit()
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || m_hooked == app)
            return;
        m_hooked = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { UserDefaults::synchronizeAll(); });
    }

    void run()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        for (;;) {
            m_wake.wait(locker, [this] { return m_stopped || !m_queue.empty(); });
            if (m_stopped)
                return;
            // Let a burst of writes gather into one.
            m_wake.wait_for(locker, coalescing, [this] { return m_stopped; });
            if (m_stopped)
                return;
            std::deque<std::shared_ptr<Domain>> batch;
            batch.swap(m_queue);
            locker.unlock();
            for (const auto &domain : batch)
                writeDomain(*domain);
            batch.clear();
            locker.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Domain>> m_queue;
    std::thread m_thread;
    bool m_stopped = false;
    QPointer<QCoreApplication> m_hooked;
};

void scheduleWrite(const std::shared_ptr<Domain> &domain)
{
    if (!Writer::instance().schedule(domain))
        writeDomain(*domain);
}

std::optional<double> finiteOrNothing(double d)
{
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(QString domain)
    : m_domain(std::move(domain))
    , m_path(fileFor(m_domain))
    , m_state(domainFor(m_path))
{ }

UserDefaults &UserDefaults::standard()
{
    return storeFor(standardDomain());
}

UserDefaults &UserDefaults::suite(const QString &name)
{
    return storeFor(name);
}

void UserDefaults::setStandardDomain(const QString &domain)
{
    QMutexLocker locker(&stores().lock);
    stores().standardDomain = domain;
}

QString UserDefaults::standardDomain()
{
    QMutexLocker locker(&stores().lock);
    return stores().standardDomain;
}

std::optional<QVariantMap> UserDefaults::readFile(const QString &path)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path);
    if (!bytes)
        return std::nullopt;
    return PlistCoding::decode(*bytes);
}

QString UserDefaults::fileFor(const QString &domain)
{
    if (domain.startsWith(QLatin1Char('/'))) {
        const QString path = domain.endsWith(QLatin1String(".plist")) ? domain : domain + QStringLiteral(".plist");
        return Home::environment() + path;
    }
    return Home::environment() + QStringLiteral("/Library/Preferences/") + domain + QStringLiteral(".plist");
}

void UserDefaults::resetForTesting()
{
    synchronizeAll();
    Stores &s = stores();
    QMutexLocker locker(&s.lock);
    for (const auto &store : std::as_const(s.byDomain))
        s.retired << store;
    s.byDomain.clear();
    s.byPath.clear();
}

bool UserDefaults::synchronize()
{
    return writeDomain(*m_state);
}

bool UserDefaults::synchronizeAll()
{
    QList<std::shared_ptr<Domain>> domains;
    {
        Stores &s = stores();
        QMutexLocker locker(&s.lock);
        domains = s.byPath.values();
    }
    bool ok = true;
    for (const auto &domain : std::as_const(domains))
        ok = writeDomain(*domain) && ok;
    return ok;
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker locker(&m_state->mutex);
    refresh(*m_state);
    const auto change = m_state->pending.constFind(key);
    if (change != m_state->pending.cend())
        return change->value;
    return m_state->disk.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    return object(key).isValid();
}

QVariantMap UserDefaults::dictionary() const
{
    QMutexLocker locker(&m_state->mutex);
    refresh(*m_state);
    QVariantMap values = m_state->disk;
    for (auto it = m_state->pending.cbegin(); it != m_state->pending.cend(); ++it) {
        if (it->value.isValid())
            values.insert(it.key(), it->value);
        else
            values.remove(it.key());
    }
    return values;
}

bool UserDefaults::exists() const
{
    QMutexLocker locker(&m_state->mutex);
    refresh(*m_state);
    if (m_state->stampNs >= 0 && !m_state->unreadable)
        return true;
    for (const Domain::Change &change : std::as_const(m_state->pending)) {
        if (change.value.isValid())
            return true;
    }
    return false;
}

bool UserDefaults::unreadable() const
{
    QMutexLocker locker(&m_state->mutex);
    refresh(*m_state);
    return m_state->unreadable;
}

bool UserDefaults::set(const QString &key, const QVariant &value)
{
    if (!value.isValid())
        return remove(key);
    std::optional<QVariant> stored = PlistCoding::normalized(value);
    if (!stored) // a non-finite number or a type no property list holds: nothing changes
        return false;
    {
        QMutexLocker locker(&m_state->mutex);
        m_state->pending.insert(key, Domain::Change { std::move(*stored), ++m_state->serial });
    }
    scheduleWrite(m_state);
    return true;
}

bool UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker locker(&m_state->mutex);
        refresh(*m_state);
        const auto change = m_state->pending.constFind(key);
        const bool present = change != m_state->pending.cend() ? change->value.isValid() : m_state->disk.contains(key);
        if (!present)
            return true;
        m_state->pending.insert(key, Domain::Change { QVariant(), ++m_state->serial });
    }
    scheduleWrite(m_state);
    return true;
}

bool UserDefaults::removeDomain()
{
    Domain &d = *m_state;
    QMutexLocker writing(&d.writing);
    bool ok = true;
    qint64 ns = -1, size = -1;
    {
        FileLock lock(d.path);
        const QByteArray name = QFile::encodeName(d.path);
        ok = ::unlink(name.constData()) == 0 || errno == ENOENT;
        stamp(d.path, &ns, &size);
    }
    QMutexLocker locker(&d.mutex);
    d.pending.clear();
    d.disk.clear();
    d.unreadable = false;
    d.stampNs = ns;
    d.size = size;
    d.loaded = ok; // after a failed removal the file is read again
    return ok;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
        return static_cast<double>(v.toLongLong());
    case QMetaType::Double:
        return finiteOrNothing(v.toDouble());
    default:
        return std::nullopt;
    }
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QVariantList> UserDefaults::array(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> UserDefaults::dict(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = object(key);
    double d = 0;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        d = v.toBool() ? 1 : 0;
        break;
    case QMetaType::LongLong:
        d = static_cast<double>(v.toLongLong());
        break;
    case QMetaType::Double:
        d = v.toDouble();
        break;
    case QMetaType::QString:
        d = v.toString().trimmed().toDouble();
        break;
    default:
        break;
    }
    return std::isfinite(d) ? d : 0;
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() == QMetaType::LongLong)
        return v.toLongLong();
    const double d = doubleValue(key);
    return std::fabs(d) < 9.2e18 ? static_cast<qint64>(d) : 0;
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toLongLong() != 0;
    }
    return doubleValue(key) != 0;
}
