#pragma once

#include <QWidget>

// The kit's small busy indicator: a ring of strokes that turns while it is visible, in the primary
// label colour of its scheme. `side` is its width and height in logical pixels.
class VLSpinner final : public QWidget
{
    Q_OBJECT
public:
    explicit VLSpinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The side of the platform's smallest (mini) indicator.
    static constexpr int mini = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    int m_step = 0;
    int m_timer = 0;
};
