#pragma once

#include "Velmora/devices/Pair.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// The state behind the phone-pairing panel. It polls the host app's pairing state through `load`
// every 1.5 s while a wait runs, notices a phone paired during the wait, says when the wait has
// grown long, and runs the host's two actions. The host operations run on the thread pool; their
// results are applied on the main thread in the order they finish. Every field is read and written
// on the main thread only.
class VLPairModel final : public QObject
{
    Q_OBJECT

public:
    using Load = std::function<std::optional<VLPairData>()>;
    using Action = std::function<void()>;
    using Now = std::function<QDateTime()>;

    // `lang` picks the texts (VLPairText::of); `now` is the clock, the system's when not given.
    VLPairModel(const QString &lang, const QColor &accent, Load load, Action allow, Action newCode, Now now = {},
        QObject *parent = nullptr);

    const std::optional<VLPairData> &data() const { return m_data; }
    const std::optional<QString> &connected() const { return m_connected; } // the new phone's name
    bool allowing() const { return m_allowing; }
    bool slow() const { return m_slow; } // more than 60 s since `start` without a new phone
    const VLPairText &text() const { return m_text; }
    QColor accent() const { return m_accent; }
    QDateTime now() const { return m_now(); }
    // The ids of the phones in the first usable state since `start`.
    const std::optional<QSet<QString>> &known() const { return m_known; }
    bool polling() const { return m_timer != nullptr; }

    // Called once when a new phone is found; the pairing window replaces it when it shows the panel.
    std::function<void()> onConnected;

    void start(); // a new wait: loads now and then every 1.5 s
    void stop(); // no more ticks; loads under way are still applied
    void refresh(); // one load, then apply
    void apply(const std::optional<VLPairData> &d);
    void tapAllow(); // does nothing while an allow runs
    void tapNew();

signals:
    void dataChanged();
    void connectedChanged();
    void allowingChanged();
    void slowChanged();

private:
    void dropTimer();

    std::optional<VLPairData> m_data;
    std::optional<QString> m_connected;
    bool m_allowing = false;
    bool m_slow = false;
    const VLPairText m_text;
    const QColor m_accent;
    const Load m_load;
    const Action m_allow;
    const Action m_newCode;
    const Now m_now;
    std::optional<QSet<QString>> m_known;
    QTimer *m_timer = nullptr;
    QDateTime m_opened;
};
