#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QTimer;

// The suite's small animated busy mark: a square in the look's accent colour, drawn in one of six
// styles ("arc", "orbit", "pulse", "wave", "bounce", and "dots" for any other word). A screen names
// a style, or passes none and follows the person's choice in the live look. The picture is a pure
// function of the style, the time and the size, so every indicator of one style moves in step.
// At most 15 frames a second; under the system's reduce-motion setting one still frame.
class VLWorking : public QWidget
{
    Q_OBJECT
public:
    VLWorking(const std::optional<QString> &kind, qreal size, QWidget *parent = nullptr);

    // The style drawn now: the one named, else the look's.
    QString style() const;
    qreal side() const { return m_size; }
    // Whether the picture moves on its own now.
    bool isAnimating() const;

    QSize sizeHint() const override;

    // Draws one pose of `kind` at `t` seconds since 1 January 2001 (UTC) on a canvas of `size`,
    // with its top left at the painter's origin. Nothing is clipped: the tallest wave reaches
    // above the canvas.
    static void draw(const QString &kind, double t, QPainter &painter, const QSizeF &size, const QColor &color);
    // Seconds since 1 January 2001 (UTC) now.
    static double now();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    std::optional<QString> m_kind;
    qreal m_size;
    QTimer *m_frames;
    // The pose held while motion is reduced: the moment the picture stood still.
    std::optional<double> m_still;
};
