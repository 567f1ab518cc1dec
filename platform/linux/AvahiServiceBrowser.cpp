/*
 * Counts the services of one type that the Avahi daemon finds, and passes the new count to
 * onResults after each item that comes or goes. start() subscribes to the daemon's signals and
 * then has it make a browser object, whose path in m_path lets the handlers drop signals of other
 * browsers. cancel() is final: start() does nothing afterwards, and the handlers ignore signals
 * that still arrive.
 */
#include "platform/linux/AvahiServiceBrowser.h"

#include <QDBusObjectPath>
#include <QDBusReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.Avahi");
const QString browserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
constexpr int anyInterface = -1; // AVAHI_IF_UNSPEC
constexpr int anyProtocol = -1; // AVAHI_PROTO_UNSPEC
constexpr int callTimeoutMs = 3000;

} // namespace

AvahiServiceBrowser::AvahiServiceBrowser(QString serviceType)
    : m_type(std::move(serviceType))
    , m_bus(QDBusConnection::systemBus())
{ }

AvahiServiceBrowser::~AvahiServiceBrowser()
{
    free();
}

void AvahiServiceBrowser::start()
{
    if (!m_bus.isConnected() || m_cancelled)
        return;
    // Listen before the browser exists: the daemon reports the first items right after making
    // it. Signals of other browsers are told apart by their object path.
    for (const auto &[member, slot] : { std::pair { "ItemNew", SLOT(onItemNew(QDBusMessage)) },
             std::pair { "ItemRemove", SLOT(onItemRemove(QDBusMessage)) },
             std::pair { "Failure", SLOT(onFailure(QDBusMessage)) } })
        m_bus.connect(service, QString(), browserInterface, QLatin1String(member), this, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/"),
        QStringLiteral("org.freedesktop.Avahi.Server"), QStringLiteral("ServiceBrowserNew"));
    call << anyInterface << anyProtocol << m_type << QString() << 0u;
    const QDBusReply<QDBusObjectPath> reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid())
        return;
    // The blocking call runs no event loop, so signals that came in meanwhile reach the handlers
    // only after this line, when their path can match.
    m_path = reply.value().path();
}

void AvahiServiceBrowser::cancel()
{
    m_cancelled = true;
    free();
}

void AvahiServiceBrowser::free()
{
    m_bus.disconnect(
        service, QString(), browserInterface, QStringLiteral("ItemNew"), this, SLOT(onItemNew(QDBusMessage)));
    m_bus.disconnect(
        service, QString(), browserInterface, QStringLiteral("ItemRemove"), this, SLOT(onItemRemove(QDBusMessage)));
    m_bus.disconnect(
        service, QString(), browserInterface, QStringLiteral("Failure"), this, SLOT(onFailure(QDBusMessage)));
    // The path is empty before a browser was made and after an earlier free(), so cancel()
    // followed by the destructor sends Free once.
    if (m_path.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(service, m_path, browserInterface, QStringLiteral("Free")));
    m_path.clear();
}

// Flags are left out of the key because they may differ between the signals for one item, and the
// type because a browser has just one. Interface 2, protocol 0, name "Desk" and domain "local"
// give "2/0/Desk/local"; the same service on interface 3 counts as a second item.
QString AvahiServiceBrowser::itemKey(const QDBusMessage &message)
{
    // interface, protocol, name, type, domain, flags
    const QVariantList args = message.arguments();
    if (args.size() < 5)
        return {};
    return args.at(0).toString() + QLatin1Char('/') + args.at(1).toString() + QLatin1Char('/') + args.at(2).toString()
        + QLatin1Char('/') + args.at(4).toString();
}

void AvahiServiceBrowser::onItemNew(const QDBusMessage &message)
{
    if (m_cancelled || message.path() != m_path)
        return;
    const QString key = itemKey(message);
    if (key.isEmpty() || m_items.contains(key))
        return;
    m_items.insert(key);
    if (onResults)
        onResults(int(m_items.size()));
}

void AvahiServiceBrowser::onItemRemove(const QDBusMessage &message)
{
    // A message too short for a key gives an empty one, which onItemNew never inserts, so remove()
    // returns false and nothing is reported.
    if (m_cancelled || message.path() != m_path || !m_items.remove(itemKey(message)))
        return;
    if (onResults)
        onResults(int(m_items.size()));
}

void AvahiServiceBrowser::onFailure(const QDBusMessage &message)
{
    if (m_cancelled || message.path() != m_path)
        return;
    // Avahi gives a text, not a service discovery code: a failure that is not a refusal.
    if (onState)
        onState(State::failed, 0);
}
