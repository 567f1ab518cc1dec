#pragma once

#include "platform/OwnerAuth.h"

#include <QString>
#include <QStringList>

// The owner's check through polkit: its checker is asked whether this process may take the
// suite's own action, with an agent allowed to ask the user. The action asks the user for their
// own password, anew for every request, with a message saying that a build is being installed on
// their device. Without the action installed, an authority, an agent or an answer in time, the
// answer is a refusal.
class PolkitOwnerAuth final : public OwnerAuth
{
public:
    // The suite's action, shipped as <id>.policy and installed by scripts/deps.
    static inline const QString action = QStringLiteral("app.orlin.velmora.install-build");

    struct Setup {
        QString checker = QStringLiteral("/usr/bin/pkcheck");
        // Where polkit reads the actions it knows.
        QStringList actionFolders { QStringLiteral("/usr/share/polkit-1/actions") };
    };

    PolkitOwnerAuth();
    explicit PolkitOwnerAuth(Setup setup);

    // polkit shows the action's own message; the reason is not passed on.
    void ask(const QString &reason, Reply reply) override;

private:
    Setup m_setup;
};
