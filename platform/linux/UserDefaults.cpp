#include "platform/UserDefaults.h"

#include "platform/Home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <plist/plist.h>

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01 (UTC).
constexpr qint64 plistEpoch = 978307200;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QVariant(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        char *v = nullptr;
        plist_get_string_val(node, &v);
        QString s = QString::fromUtf8(v);
        free(v);
        return QVariant(s);
    }
    case PLIST_DATA: {
        char *v = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &v, &len);
        QByteArray b(v, static_cast<qsizetype>(len));
        free(v);
        return QVariant(b);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (plistEpoch + sec) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list << fromNode(plist_array_get_item(node, i));
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), fromNode(value));
            free(key);
        }
        free(it);
        return QVariant(map);
    }
    default:
        return {};
    }
}

plist_t toNode(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? plist_new_real(d) : nullptr;
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), static_cast<uint64_t>(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - plistEpoch * 1000;
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList()) {
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (plist_t node = toNode(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

bool stamp(const QString &path, qint64 *ns, qint64 *size)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *ns = -1;
        *size = -1;
        return false;
    }
    *ns = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    *size = static_cast<qint64>(st.st_size);
    return true;
}

struct Stores {
    QMutex lock;
    QString standardDomain = QStringLiteral("app.orlin.parcelo");
    QHash<QString, std::shared_ptr<UserDefaults>> byDomain;
    // Stores handed out stay alive for the process, even across a reset, since callers keep
    // references to them.
    QList<std::shared_ptr<UserDefaults>> retired;
};

Stores &stores()
{
    static Stores s;
    return s;
}

UserDefaults &storeFor(const QString &domain)
{
    Stores &s = stores();
    QMutexLocker locker(&s.lock);
    auto &slot = s.byDomain[domain];
    if (!slot)
        slot = std::make_shared<UserDefaults>(domain);
    return *slot;
}

std::optional<double> finiteOrNothing(double d)
{
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(QString domain)
    : m_domain(std::move(domain))
    , m_path(fileFor(m_domain))
{
}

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
    Stores &s = stores();
    QMutexLocker locker(&s.lock);
    for (const auto &store : std::as_const(s.byDomain))
        s.retired << store;
    s.byDomain.clear();
}

std::optional<QVariantMap> UserDefaults::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    PlistPtr guard(root);
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    return fromNode(root).toMap();
}

bool UserDefaults::writeFile(const QString &path, const QVariantMap &values)
{
    PlistPtr root(toNode(QVariant(values)));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        return false;
    const QByteArray data(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

void UserDefaults::refresh() const
{
    qint64 ns = -1, size = -1;
    stamp(m_path, &ns, &size);
    if (ns == m_stamp && size == m_size)
        return;
    m_values = readFile(m_path).value_or(QVariantMap());
    m_stamp = ns;
    m_size = size;
}

bool UserDefaults::store(QVariantMap values)
{
    const bool ok = values.isEmpty() && !QFileInfo::exists(m_path) ? true : writeFile(m_path, values);
    m_values = std::move(values);
    stamp(m_path, &m_stamp, &m_size);
    return ok;
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    refresh();
    return m_values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    refresh();
    return m_values.contains(key);
}

QVariantMap UserDefaults::dictionary() const
{
    QMutexLocker locker(&m_lock);
    refresh();
    return m_values;
}

bool UserDefaults::exists() const
{
    QMutexLocker locker(&m_lock);
    refresh();
    return m_stamp >= 0;
}

bool UserDefaults::set(const QString &key, const QVariant &value)
{
    if (!value.isValid())
        return remove(key);
    QMutexLocker locker(&m_lock);
    refresh();
    QVariantMap values = m_values;
    PlistPtr probe(toNode(value));
    if (!probe) // an unsupported type or a non-finite number: the key reads as absent
        values.remove(key);
    else
        values.insert(key, fromNode(probe.get()));
    return store(std::move(values));
}

bool UserDefaults::remove(const QString &key)
{
    QMutexLocker locker(&m_lock);
    refresh();
    if (!m_values.contains(key))
        return true;
    QVariantMap values = m_values;
    values.remove(key);
    return store(std::move(values));
}

bool UserDefaults::removeDomain()
{
    QMutexLocker locker(&m_lock);
    const bool ok = !QFileInfo::exists(m_path) || QFile::remove(m_path);
    m_values.clear();
    stamp(m_path, &m_stamp, &m_size);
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
