#pragma once

#include "Velmora/lab/Boost.h"
#include "Velmora/lab/QueueSnapshot.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class VLLabel;
class VLPillButton;
class VLQueueLive;
class VLSpinner;

// The boost controls of one task of the lab server's queue: priority, power boost and take-back as
// pill buttons, the boosted state, and the server's last answer, with a consent button when the
// server asks to agree to the cost first. It starts the live queue when it comes on screen and
// follows it; after a successful request it shows the new state at once until the queue agrees.
class VLBoostButtons final : public QWidget
{
    Q_OBJECT
public:
    VLBoostButtons(const QString &id, const QString &status, const QString &via, bool compact,
        std::function<void()> onDone, QWidget *parent = nullptr);

    // Sends a boost: `power` for the stronger one, `okCost` once the user agreed to its cost.
    void run(bool power, bool okCost);
    // Takes the boost back.
    void unboost();

    bool busy() const { return m_busy; }
    std::optional<VLBoostResult> res() const { return m_res; }
    // The boost state assumed after a successful request, until the live queue shows the same.
    std::optional<bool> local() const { return m_local; }

    static const QString helpPower;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::optional<VLQueueItem> item() const;
    bool liveOn() const;
    bool on() const;
    QString effectiveStatus() const;
    // One pill button from a title, a colour, a help text and an action.
    VLPillButton *btn(
        const QString &title, std::function<QColor(bool)> tint, const QString &help, std::function<void()> action);
    void answered(const VLBoostResult &result, bool boosted);
    void liveChanged();
    void rebuild();

    QString m_id;
    QString m_status;
    QString m_via;
    bool m_compact;
    std::function<void()> m_onDone;
    VLQueueLive &m_live;
    bool m_busy = false;
    std::optional<VLBoostResult> m_res;
    std::optional<bool> m_local;
    bool m_lastLiveOn = false;

    QWidget *m_content = nullptr;
};
