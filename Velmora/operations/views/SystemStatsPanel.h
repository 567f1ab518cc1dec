#pragma once

#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/SystemStats.h"
#include "Velmora/operations/views/StatsReaderHold.h"

#include <QList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QPushButton;
class VLLabel;
class VLOneLineText;
class VLStatusDot;

// The full Mac-health panel over the shared stats reader: a header with the overall state, a
// two-column grid of figure cards with their charts and explanations, the busiest processes, or,
// without fresh data, why there is none. It holds the reader while it is on screen, so the reader
// polls the stats file only while someone looks.
class SystemStatsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SystemStatsPanel(QWidget *parent = nullptr);
    ~SystemStatsPanel() override;

    // One card of the grid: its figure, its chart's series and the value at the chart's top.
    struct Card {
        VLStatItem item;
        std::optional<QList<std::optional<double>>> series;
        std::optional<double> top;
    };
    // The cards a snapshot shows, in grid order.
    static QList<Card> cards(const VLSystemStats &stats);
    // "stats.top", then the first three of the busiest processes with their whole percent; empty
    // when the snapshot names none.
    static QString topLine(const VLSystemStats &stats);

    // The figures whose cards the grid shows now, in grid order (empty without fresh data).
    QList<VLStatItem> shownCards() const;
    // Whether the panel holds the shared reader now.
    bool holdsReader() const { return m_hold.held(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    QList<QWidget *> m_cards; // one per item of VLStatItems::allCases(), in that order
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    VLStatusDot *m_worstDot = nullptr;
    VLOneLineText *m_summary = nullptr;
    VLLabel *m_top = nullptr;
    QWidget *m_idle = nullptr;
    VLLabel *m_idleText = nullptr;
    QPushButton *m_launch = nullptr;
    VLStatsReaderHold m_hold;
};
