#pragma once

#include <QString>

#include <functional>

// Asking the device's owner to confirm an action (the account password or what the system
// offers instead). The answer always arrives later, on the main thread, exactly once.
class OwnerAuth
{
public:
    struct Answer {
        bool granted = false;
        QString error; // why it was refused, when the system said; may be empty
    };
    using Reply = std::function<void(const Answer &)>;

    virtual ~OwnerAuth() = default;

    // The process-wide service; tests replace it with a double.
    static OwnerAuth &shared();
    static void setForTesting(OwnerAuth *auth); // nullptr restores the real one

    // Asks with the reason shown to the owner. Without a way to ask, the answer is a refusal.
    virtual void ask(const QString &reason, Reply reply);

protected:
    // Hands the answer to the main thread.
    static void answer(Reply reply, const Answer &answer);
};
