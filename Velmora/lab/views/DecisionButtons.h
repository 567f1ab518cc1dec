#pragma once

#include "Velmora/lab/Perm.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class VLLabel;
class VLPillButton;
class VLSpinner;

// One item that waits for the owner, a permission request of an agent, a question of a queued
// task, or both: Allow and Deny, the last result, and for a queue task a field for a worded answer.
// It calls the decisions client itself; `onDone` runs after each decision or answer that went
// through, so the host can refresh or drop the item.
class VLDecisionButtons final : public QWidget
{
    Q_OBJECT
public:
    VLDecisionButtons(const QString &title, const std::optional<QString> &queueId, const std::optional<VLPerm> &perm,
        std::function<void()> onDone, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    QString note() const { return m_note; }

    // Sends the typed answer, trimmed; nothing without a queue task or with an empty text.
    void send();

private:
    // Allow (true) or Deny; with neither a permission nor a queue task nothing is sent.
    void decide(bool allow);
    // The completion of every request.
    void run(bool ok, const QString &text);
    VLPillButton *btn(const QString &label, std::function<QColor(bool)> tint, std::function<void()> action);
    void refresh();

    std::optional<QString> m_queueId;
    std::optional<VLPerm> m_perm;
    std::function<void()> m_onDone;
    bool m_busy = false;
    QString m_note;

    VLLabel *m_title = nullptr;
    VLPillButton *m_allow = nullptr;
    VLPillButton *m_deny = nullptr;
    VLSpinner *m_spinner = nullptr;
    VLLabel *m_noteLabel = nullptr;
    QLineEdit *m_text = nullptr;
    QPushButton *m_send = nullptr;
};
