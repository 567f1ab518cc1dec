/*
 * Keeps one list of messages and runs one request at a time over it. send() appends the owner's
 * message and an empty placeholder, and the streaming callback grows that placeholder, found by
 * its id. When the request ends, finish() either settles the placeholder's text or drops the pair
 * and calls send() again with another model. The busy flag, held from send() to finish(), keeps
 * that pair last in the list.
 */
#include "Velmora/lab/AIChat.h"

#include "Velmora/lab/AIConn.h"

#include <QPointer>

namespace {

// Models one message is tried on at most.
constexpr qsizetype maxTries = 4;

const QString user = QStringLiteral("user");
const QString assistant = QStringLiteral("assistant");

} // namespace

VLAIChat::VLAIChat(const QString &context, const QString &rule, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_rule(rule)
{ }

void VLAIChat::send(const QString &text, const VLAIModel &model)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_busy)
        return;
    // Collected before the new pair is added, because the message itself travels in the prompt;
    // taken later, it would go out twice. Failed answers are left out, though the questions before
    // them stay.
    QList<VLAI::Turn> history;
    for (const Msg &msg : std::as_const(m_msgs)) {
        if (!msg.error && !msg.text.isEmpty())
            history.append(VLAI::Turn { msg.role, msg.text });
    }
    m_msgs.append(Msg { QUuid::createUuid(), user, trimmed, false, false });
    const QUuid placeholder = QUuid::createUuid();
    m_msgs.append(Msg { placeholder, assistant, QString(), true, false });
    m_busy = true;
    emit changed();

    // The request can outlive the conversation, so both callbacks check this pointer before
    // touching it.
    QPointer<VLAIChat> self(this);
    VLAI::chat(
        model.id, VLAI::advisorPrompt(m_context, m_rule, trimmed), history,
        [self, placeholder](const QString &answer) {
            if (!self)
                return;
            if (Msg *msg = self->find(placeholder)) {
                // The answer so far begins with what the placeholder already holds: only the new
                // end is added, so a long answer is not copied again for every piece.
                const qsizetype had = msg->text.size();
                if (answer.size() == had)
                    return;
                // A shorter text cannot extend what is held, so it replaces the whole and
                // streamed() is not emitted.
                if (answer.size() < had) {
                    msg->text = answer;
                    emit self->changed();
                    return;
                }
                const QString added = answer.sliced(had);
                msg->text += added;
                emit self->streamed(placeholder, added);
                emit self->changed();
            }
        },
        [self, placeholder, model, trimmed](const VLAI::ChatResult &result) {
            if (self)
                self->finish(placeholder, model, trimmed, result);
        });
}

void VLAIChat::finish(
    const QUuid &placeholder, const VLAIModel &model, const QString &text, const VLAI::ChatResult &result)
{
    // Cleared ahead of a retry, since send() returns at once while busy.
    m_busy = false;
    if (result.ok) {
        m_tried.clear();
        if (Msg *msg = find(placeholder)) {
            msg->text = result.text.trimmed();
            msg->streaming = false;
        }
        emit changed();
        return;
    }
    m_tried.insert(model.id);
    // The first three failed models bring the size to 1, 2 and 3 and leave room for another; the
    // fourth makes it 4 and the error is shown.
    if (m_tried.size() < maxTries) {
        const QList<VLAIModel> ranked = VLAI::rank(VLAIConn::shared().models());
        const auto next = std::find_if(
            ranked.begin(), ranked.end(), [this](const VLAIModel &offered) { return !m_tried.contains(offered.id); });
        if (next != ranked.end()) {
            // The failed attempt leaves nothing behind; the next one adds its own pair.
            m_msgs.removeLast();
            m_msgs.removeLast();
            VLAIConn::shared().setModel(*next);
            send(text, *next);
            return;
        }
    }
    m_tried.clear();
    if (Msg *msg = find(placeholder)) {
        msg->text = QStringLiteral("⚠️ ") + result.error.message;
        msg->streaming = false;
        msg->error = true;
    }
    emit changed();
}

VLAIChat::Msg *VLAIChat::find(const QUuid &id)
{
    const auto found = std::find_if(m_msgs.begin(), m_msgs.end(), [&](const Msg &msg) { return msg.id == id; });
    return found == m_msgs.end() ? nullptr : &*found;
}

std::optional<QString> VLAIChat::suggestion() const
{
    if (m_busy)
        return std::nullopt;
    for (auto it = m_msgs.crbegin(); it != m_msgs.crend(); ++it) {
        // The first match from the end decides: if it has no answer line, older answers are not
        // searched.
        if (it->role == assistant && !it->error)
            return VLAI::split(it->text).answer;
    }
    return std::nullopt;
}
