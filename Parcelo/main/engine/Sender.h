#pragma once

#include "Parcelo/main/engine/HistoryEntry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class SharingService;

// The single road for every send: keeps the items that exist, hands them to the system's
// AirDrop service, records the attempt in the send history (the standard defaults key
// "history") and turns the service's report into the entry's done flag and a message.
class Sender final : public QObject
{
    Q_OBJECT
public:
    static Sender &shared();
    static constexpr int limit = 50;
    static QString key() { return QStringLiteral("history"); }

    Sender();
    ~Sender() override;

    const QList<HistoryEntry> &history() const { return m_history; }
    std::optional<QString> message() const { return m_message; }
    // Whether a send still waits for the system's report.
    bool sending() const { return !m_pending.isEmpty(); }

    void send(const QList<QUrl> &urls);

    // Replaces the history (the history list's Clear) and stores it.
    void setHistory(QList<HistoryEntry> history);
    // Cuts the history to the newest 50, publishes it and stores it.
    void save();

    // The message texts, in the app's language.
    static QString unavailableText();
    static QString cancelledText();
    static QString failurePrefix();

signals:
    void changed(); // history or message

private:
    void finish(SharingService *service, bool ok);
    void setMessage(std::optional<QString> message);

    QList<HistoryEntry> m_history;
    std::optional<QString> m_message;
    // Every performed service remembers its own entry, so a late report of an earlier send
    // completes that send's entry and never another's.
    QHash<SharingService *, QUuid> m_pending;
    QList<std::shared_ptr<SharingService>> m_services;
};

// The message for a failed send.
namespace Parse {
QString sendError(int code, const QString &domain, const QString &description);
}
