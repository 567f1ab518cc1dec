#include "Parcelo/main/engine/Sender.h"

#include "Parcelo/main/engine/Lang.h"
#include "platform/SharingService.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

Sender &Sender::shared()
{
    static auto *sender = new Sender; // kept for the process, like every shared state object
    return *sender;
}

Sender::Sender()
{
    if (const auto bytes = UserDefaults::standard().data(key())) {
        if (auto stored = HistoryEntry::decode(*bytes))
            m_history = std::move(*stored); // loaded whole; the next save cuts it
    }
}

Sender::~Sender() = default;

QString Sender::unavailableText()
{
    return L::ru() ? QStringLiteral("Системный AirDrop сейчас недоступен. Посмотрите «Диагностику» ниже.")
                   : QStringLiteral("AirDrop is unavailable right now. See Diagnostics below.");
}

QString Sender::cancelledText()
{
    return L::ru() ? QStringLiteral("Отправка отменена.") : QStringLiteral("Sending cancelled.");
}

QString Sender::failurePrefix()
{
    return L::ru() ? QStringLiteral("Не отправилось: получатель отклонил файлы или устройство ушло из зоны. (")
                   : QStringLiteral("Not sent: the recipient declined, or the device went out of range. (");
}

QString Parse::sendError(int code, const QString &domain, const QString &description)
{
    if (code == SharingService::cancelledCode && domain == SharingService::cocoaErrorDomain())
        return Sender::cancelledText();
    return Sender::failurePrefix() + description + QLatin1Char(')');
}

void Sender::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit changed();
}

void Sender::send(const QList<QUrl> &urls)
{
    QList<QUrl> items;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            items << url;
    }
    if (items.isEmpty())
        return;

    // The service may report from inside perform() or from another thread, so it goes through
    // the event loop when it is let go. The platform may have no service at all: the deleter
    // is called for a null pointer too.
    std::shared_ptr<SharingService> service(SharingService::airDrop().release(), [](SharingService *s) {
        if (s)
            s->deleteLater();
    });
    if (!service || !service->canPerform(items)) {
        setMessage(unavailableText());
        return;
    }

    setMessage(std::nullopt);
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTimeUtc();
    for (const QUrl &url : std::as_const(items)) {
        const QString path = url.toLocalFile();
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty()) // a folder given with a trailing slash
            name = QFileInfo(QFileInfo(path).absoluteFilePath()).dir().dirName();
        entry.names << name;
        entry.paths << path;
    }
    m_history.prepend(entry);
    m_pending.insert(service.get(), entry.id);
    m_services << service;
    save();

    SharingService *raw = service.get();
    // Reports may come from any thread; the context object brings them to this one.
    connect(raw, &SharingService::didShare, this, [this, raw](const QList<QUrl> &) { finish(raw, true); });
    connect(raw, &SharingService::didFail, this,
        [this, raw](const QList<QUrl> &, int code, const QString &domain, const QString &description) {
            setMessage(Parse::sendError(code, domain, description));
            finish(raw, false);
        });
    raw->perform(items);
}

void Sender::finish(SharingService *service, bool ok)
{
    const auto it = m_pending.constFind(service);
    if (it == m_pending.constEnd())
        return;
    const QUuid id = *it;
    m_pending.erase(it);
    m_services.removeIf([service](const std::shared_ptr<SharingService> &s) { return s.get() == service; });
    for (HistoryEntry &entry : m_history) {
        if (entry.id == id) {
            entry.done = ok;
            save();
            return;
        }
    }
}

void Sender::setHistory(QList<HistoryEntry> history)
{
    m_history = std::move(history);
    save();
}

void Sender::save()
{
    if (m_history.size() > limit)
        m_history.resize(limit);
    emit changed();
    UserDefaults::standard().set(key(), HistoryEntry::encode(m_history));
}
