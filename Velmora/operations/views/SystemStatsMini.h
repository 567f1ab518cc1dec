#pragma once

#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/views/StatsReaderHold.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class VLLabel;
class VLStatusDot;
class SystemStatsPanel;

// The small Mac-health indicator for tight spots: the overall state as a dot and, by its fit, the
// user's chosen figures beside it. A click opens the full panel in a popover below it; its context
// menu picks the figures. It holds the shared stats reader while it is on screen.
class SystemStatsMini : public QWidget
{
    Q_OBJECT
public:
    // How much the indicator shows, most first (`short` is a keyword, hence the underscore).
    enum class Fit { full, short_, dot };

    // `size`: the figures' text size in points; icons show only in the full fit.
    SystemStatsMini(qreal size, bool icons, Fit fit, QWidget *parent = nullptr);
    ~SystemStatsMini() override;

    qreal textSize() const { return m_size; }
    bool showIcons() const { return m_showIcons; }
    Fit fit() const { return m_fit; }

    // Whether the popover with the panel is open, and opening or closing it.
    bool isOpen() const;
    void setOpen(bool open);
    void toggleOpen() { setOpen(!isOpen()); }
    // The popover window, made on the first opening.
    QWidget *popover() const { return m_popover; }

    // A new context menu for the present choice of figures; the caller owns it.
    QMenu *buildMenu(QWidget *parent = nullptr) const;

    // The figures drawn beside the dot now, in their order.
    QList<VLStatItem> shownFigures() const;
    // Whether the indicator holds the shared reader now.
    bool holdsReader() const { return m_hold.held(); }

    static constexpr int popoverWidth = 400;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placePopover();

    qreal m_size;
    bool m_showIcons;
    Fit m_fit;
    QHBoxLayout *m_row = nullptr;
    VLStatusDot *m_dot = nullptr;
    QList<QWidget *> m_figures; // one per item of VLStatItems::allCases(), in that order
    VLLabel *m_idleText = nullptr;
    QPointer<QWidget> m_popover;
    VLStatsReaderHold m_hold;
    bool m_pressed = false;
};
