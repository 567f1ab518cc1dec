#pragma once

#include "Velmora/lab/Perm.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

// The decisions the agents wait for, as the decision views show them: the pending permissions of
// every project, the decision mode read from the lab server, the requests being answered and the
// last result of each. A repeating refresh keeps it current. Lives on the main thread.
class VLDecisionStore final : public QObject
{
    Q_OBJECT

public:
    explicit VLDecisionStore(QObject *parent = nullptr);
    ~VLDecisionStore() override;

    static VLDecisionStore &shared();

    QList<VLPerm> perms() const { return m_perms; }
    // "off", "yes" or "think"; nothing until the settings were read once.
    std::optional<QString> autoMode() const { return m_auto; }
    QSet<QString> busy() const { return m_busy; }
    QMap<QString, QString> note() const { return m_note; }
    // The automatic mode, also while the mode is not known yet.
    bool modeA() const { return m_auto != QStringLiteral("off"); }

    // Called after each decision or answer that went through.
    void setOnDecided(std::function<void()> onDecided) { m_onDecided = std::move(onDecided); }

    // Names the client app for mode changes, refreshes at once and then every `every` seconds (1 s
    // for an interval of 0 or less, or none).
    void start(const QString &via, double every);
    void stop();
    // The running refresh interval in seconds; 0 when stopped.
    double every() const;
    void refresh();

    // The permissions of one project, by its name in any case.
    QList<VLPerm> perms(const QString &project) const;

    // Switches the mode on the server; the new mode shows at once and goes back if the switch fails.
    void setModeA(bool on);
    void decide(const VLPerm &perm, bool allow);
    void answer(const QString &id, const QString &text);

signals:
    void changed();

private:
    void setPerms(const QList<VLPerm> &perms);
    void setAuto(const std::optional<QString> &mode);
    void finish(const QString &id, const QString &text);

    QList<VLPerm> m_perms;
    std::optional<QString> m_auto;
    QSet<QString> m_busy;
    QMap<QString, QString> m_note;
    std::function<void()> m_onDecided;
    QTimer *m_timer = nullptr;
    bool m_legacy = false;
    qint64 m_answerMax = 10;
    QString m_via = QStringLiteral("Вельмора");
};
