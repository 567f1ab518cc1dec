#pragma once

#include <QColor>
#include <QWidget>

class VLActiveLoop;

// A 10-point dot in a colour that, when live, sends out a ring that grows to 1.9 times the dot
// and fades, every 1.6 seconds (3.2 when slow), while the application is active. The widget
// leaves room around the dot for the grown ring.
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

    QSize sizeHint() const override { return { 20, 20 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_live;
    VLActiveLoop *m_loop;
};
