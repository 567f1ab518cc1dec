#pragma once

#include "platform/OwnerAuth.h"

#include <QList>
#include <QStringList>

// An owner who answers when the test says so. Every reason asked is recorded; the replies wait
// until grant or refuse, which answer the oldest waiting request.
class ScriptedOwnerAuth final : public OwnerAuth
{
public:
    ScriptedOwnerAuth() { OwnerAuth::setForTesting(this); }
    ~ScriptedOwnerAuth() override { OwnerAuth::setForTesting(nullptr); }

    void ask(const QString &reason, Reply reply) override
    {
        reasons.append(reason);
        m_waiting.append(std::move(reply));
    }

    qsizetype waiting() const { return m_waiting.size(); }
    void grant() { answerNext({ true, {} }); }
    void refuse(const QString &error = {}) { answerNext({ false, error }); }

    QStringList reasons;

private:
    void answerNext(const Answer &result)
    {
        if (!m_waiting.isEmpty())
            answer(m_waiting.takeFirst(), result);
    }
    QList<Reply> m_waiting;
};
