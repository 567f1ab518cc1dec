#pragma once

#include <QColor>
#include <QWidget>

class VLActiveLoop;
class VLSpill;

// A 10-point dot in a colour that, when live, sends out a ring that grows to 1.9 times the dot
// and fades, every 1.6 seconds (3.2 when slow), while the application is active. The layout gives
// it the dot's 10 points; the grown ring reaches beyond them on the spill host (see VLSpill).
class VLPulseDot final : public QWidget
{
    Q_OBJECT
public:
    VLPulseDot(const QColor &color, bool live, bool slow, QWidget *parent = nullptr);

    void set(const QColor &color, bool live, bool slow);
    QColor color() const { return m_color; }
    bool live() const { return m_live; }
    // The ripple's period in milliseconds.
    int period() const;
    // The ripple is moving now.
    bool rippling() const;
    // The ancestor on which the ring is drawn beyond the dot's box; null cuts it at the box.
    void setSpillHost(QWidget *host);

    QSize sizeHint() const override { return { 10, 10 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void draw(QPainter &p) const;

    QColor m_color;
    bool m_live;
    VLActiveLoop *m_loop;
    VLSpill *m_spill;
};
