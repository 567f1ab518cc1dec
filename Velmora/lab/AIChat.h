#pragma once

#include "Velmora/lab/AIChatRequest.h"
#include "Velmora/lab/AIModels.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// One conversation of the owner with an AI model about a matter that waits for the owner's
// decision. Each message goes out as the advisor prompt (rule, context, message) with the earlier
// turns; the answer streams into a placeholder. A failing model is replaced at once by the best
// untried one the lab server offers, up to four models for one message. Main thread only;
// changed() follows every change of msgs or busy, and streamed() comes first when an answer grew.
class VLAIChat final : public QObject
{
    Q_OBJECT

public:
    struct Msg {
        QUuid id;
        QString role; // "user" or "assistant"
        QString text;
        bool streaming = false; // the answer is still arriving
        bool error = false; // the request failed; text holds the failure

        friend bool operator==(const Msg &, const Msg &) = default;
    };

    VLAIChat(const QString &context, const QString &rule, QObject *parent = nullptr);

    QList<Msg> msgs() const { return m_msgs; }
    bool busy() const { return m_busy; }
    QString context() const { return m_context; }
    QString rule() const { return m_rule; }

    // Sends the trimmed text; nothing when it is blank or a request runs.
    void send(const QString &text, const VLAIModel &model);

    // The answer line of the newest answer that did not fail; nothing while busy.
    std::optional<QString> suggestion() const;

signals:
    void changed();
    // The streaming answer `id` grew by `added` at its end; changed() follows.
    void streamed(const QUuid &id, const QString &added);

private:
    void finish(const QUuid &placeholder, const VLAIModel &model, const QString &text, const VLAI::ChatResult &result);
    Msg *find(const QUuid &id);

    QList<Msg> m_msgs;
    bool m_busy = false;
    const QString m_context;
    const QString m_rule;
    QSet<QString> m_tried; // models that failed for the message being sent
};
