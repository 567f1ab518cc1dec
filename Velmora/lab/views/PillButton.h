#pragma once

#include <QAbstractButton>

#include <functional>

// A short capsule button of the lab views: its title in the semibold caption font, 8 × 3 points of
// padding, on a continuous-corner capsule filled with the colour at `fill` and outlined with it at
// `stroke`, one point wide. Disabled, it is drawn at half opacity.
class VLPillButton final : public QAbstractButton
{
    Q_OBJECT
public:
    using Tint = std::function<QColor(bool dark)>;
    VLPillButton(const QString &title, Tint tint, qreal fill, qreal stroke, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tint m_tint;
    qreal m_fill;
    qreal m_stroke;
};
