#pragma once

#include "Velmora/steps/Steps.h"
#include "Velmora/steps/StepsState.h"
#include "Velmora/ui/Capsule.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTextEdit;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;
class VLLabel;
class VLPulseDot;
class VLStepsBar;

// The card of one AI coding session: a header with the status dot, the headline, the step
// counter, the percent and the elapsed time; the progress bar; a window of the plan's steps; the
// current activity; a banner with the owner's choices when the session stalls, waits for the
// owner, failed or was stopped; and the log of the agent's recent lines. It shows the snapshot
// its host hands in and never changes it: the owner's choices go back only through the four
// callbacks. Outside text (titles, tool output, log lines) is always shown as plain text.
class VLStepsPanel : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    struct Callbacks {
        Callback onRetry;
        Callback onContinue;
        Callback onStop;
        Callback onWait;
    };

    VLStepsPanel(const VLStepsState &state, const std::optional<QString> &title, const QColor &accent, qint64 maxSteps,
        bool collapsed, Callbacks callbacks = {}, QWidget *parent = nullptr);

    // The host's new inputs. What the owner changed in the panel (collapsed, the open log, the
    // snooze) stays.
    void setInputs(const VLStepsState &state, const std::optional<QString> &title, const QColor &accent,
        qint64 maxSteps, Callbacks callbacks = {});

    // The session's fixed colours, the same in both schemes.
    static QColor ok() { return QColor::fromRgbF(0.18f, 0.72f, 0.47f); }
    static QColor warn() { return QColor::fromRgbF(0.89f, 0.63f, 0); }
    static QColor bad() { return QColor::fromRgbF(0.9f, 0.28f, 0.3f); }
    static QColor wait() { return QColor::fromRgbF(0.94f, 0.5f, 0.16f); }
    static QColor off() { return QColor::fromRgbF(0.54f, 0.56f, 0.6f); }
    static QColor second() { return QColor::fromRgbF(0.25f, 0.78f, 0.95f); }
    // The colour of the phase: ok, bad, off, wait for done, error, stopped and waiting, else
    // the host's accent.
    QColor phaseColor() const;
    // Local clock time "HH:mm:ss" of epoch milliseconds; a time past any date, or not a number,
    // still gives one.
    static QString hms(double t);

    // The texts of one refresh, from a snapshot and its stall reading.
    static QString headline(const VLStepsState &state, const std::optional<VLSteps::Stall> &stall);
    static QString counter(const VLStepsState &state);
    // The steps in view: `count` steps from `start`; `before` and `after` are hidden.
    struct Window {
        qsizetype start = 0;
        qsizetype count = 0;
        qsizetype before = 0;
        qsizetype after = 0;
        bool operator==(const Window &other) const = default;
    };
    static Window window(const VLStepsState &state, qint64 maxSteps);
    // The banner's message and colour; an empty message when no banner applies.
    struct Banner {
        QString message;
        QColor color;
    };
    Banner banner(const std::optional<VLSteps::Stall> &stall) const;

    // The header line as shown before any cut: the title and headline, and the counter after
    // two spaces (empty when there is none).
    QString headerText() const;
    QString counterText() const;

    bool collapsed() const { return m_collapsed; }
    bool showLog() const { return m_showLog; }
    double snoozed() const { return m_snoozed; }
    // The time the panel reads at each refresh; tests set their own and call `refresh`.
    VLViewClock &clock() { return m_clock; }
    // The time the panel shows durations against: the end of a finished session, else now.
    double now() const;
    // Recomputes everything from the inputs and the clock; the panel's ticks call it.
    void refresh();
    // Milliseconds between ticks: a second while the session runs, an hour once it is finished.
    int tickInterval() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Row;
    class BannerBox;
    void build();
    void fillSteps(double now, const QColor &color, const std::optional<VLStep> &cur);
    void fillBanner(const std::optional<VLSteps::Stall> &stall);
    void fillLog(bool force);
    void toggleCollapsed();
    void toggleLog();
    void snooze();
    void restyle();

    VLStepsState m_state;
    std::optional<QString> m_title;
    QColor m_accent;
    qint64 m_maxSteps;
    Callbacks m_callbacks;
    bool m_collapsed;
    bool m_showLog = false;
    double m_snoozed = 0;
    VLViewClock m_clock;
    QTimer *m_tick = nullptr;
    QVariantAnimation *m_fold = nullptr; // the collapse button's easing

    VLPulseDot *m_dot = nullptr;
    QWidget *m_headline = nullptr;
    VLLabel *m_percent = nullptr;
    VLLabel *m_elapsed = nullptr;
    QWidget *m_collapse = nullptr;
    VLStepsBar *m_bar = nullptr;
    QWidget *m_stepList = nullptr;
    VLLabel *m_before = nullptr;
    VLLabel *m_after = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<Row *> m_rows;
    QWidget *m_activity = nullptr;
    VLLabel *m_activityTitle = nullptr;
    VLLabel *m_activityTime = nullptr;
    BannerBox *m_banner = nullptr;
    QWidget *m_logView = nullptr;
    QWidget *m_logButton = nullptr;
    QWidget *m_logFrame = nullptr;
    QTextEdit *m_log = nullptr;
    qint64 m_logShownLast = -1;
    bool m_logDark = false;
    QColor m_logAccent;
};
