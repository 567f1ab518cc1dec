#pragma once

#include "Velmora/core/Busy.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QAbstractButton;
class VLGlyph;
class VLOneLineText;

// The small capsule that shows a running wait second by second (working, then taking long, then
// looks stuck, with the time elapsed) or, instead, its error; with a Retry link on an error or a
// stuck wait and a Cancel link during a wait, when the owner gives those actions. Everything is
// fixed at creation; the line works its state out from `since` every second.
class VLBusyLine : public QWidget
{
    Q_OBJECT
public:
    // `since`: when the wait began (absent: no timing shown); `error`: the failure to show
    // instead of the wait (null: none).
    VLBusyLine(const std::optional<QDateTime> &since, std::exception_ptr error = {}, VLBusyLimits limits = VLBusy::ui,
        std::function<void()> onRetry = {}, std::function<void()> onCancel = {}, QWidget *parent = nullptr);

    // The level of the wait now ("slow", "stuck"), absent without one.
    std::optional<QString> level() const { return m_level; }
    // The colour of the line now, in its scheme: red for an error or a stuck wait, orange for a
    // slow one, else the secondary ink.
    QColor tint() const;

    // Works the state out again for the present time (done every second while shown).
    void refresh();

    // The clock the line reads; an empty function restores the real one.
    static void setClockForTesting(std::function<QDateTime()> clock);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool marked() const { return m_error || m_level; }

    std::optional<QDateTime> m_since;
    std::exception_ptr m_error;
    VLBusyLimits m_limits;
    std::function<void()> m_onRetry;
    std::function<void()> m_onCancel;
    std::optional<QString> m_level;

    VLGlyph *m_icon;
    QWidget *m_spinner;
    VLOneLineText *m_text;
    QAbstractButton *m_retry;
    QAbstractButton *m_cancel;
    QTimer m_tick;
};
