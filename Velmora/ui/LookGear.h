#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QPushButton;
class QTimer;
class VLLabel;
class VLLookSettings;

// The suite's small animated busy mark: a square in the look's accent colour, drawn in one of six
// styles ("arc", "orbit", "pulse", "wave", "bounce", and "dots" for any other word). A screen names
// a style, or passes none and follows the person's choice in the live look. The picture is a pure
// function of the style, the time and the size, so every indicator of one style moves in step.
// At most 15 frames a second; under the system's reduce-motion setting one still frame. The view is
// as wide as the square and a little taller, so that no pose is cut off.
class VLWorking : public QWidget
{
    Q_OBJECT
public:
    VLWorking(const std::optional<QString> &kind, qreal size, QWidget *parent = nullptr);

    // The style drawn now: the one named, else the look's.
    QString style() const;
    qreal side() const { return m_size; }
    // The room above and below the square: the tallest wave reaches 0.12 of the side above it,
    // and the view shows it whole. The square sits this far below the view's top edge.
    int headroom() const;
    // Whether the picture moves on its own now.
    bool isAnimating() const;

    QSize sizeHint() const override;

    // Draws one pose of `kind` at `t` seconds since 1 January 2001 (UTC) on a canvas of `size`,
    // with its top left at the painter's origin. Nothing is clipped: the tallest wave reaches
    // above the canvas.
    static void draw(const QString &kind, double t, QPainter &painter, const QSizeF &size, const QColor &color);
    // Seconds since 1 January 2001 (UTC) now.
    static double now();
    // Makes every indicator show the pose of one moment instead of the clock's; unset: the clock.
    static void setClockForTesting(std::optional<double> t);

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

// The quick look panel: the title with an undo button, and under it the whole look settings
// screen, compact, with its preview, on the themes tab, scrolling inside the panel. The undo button
// shows while the look differs from the undo point the gear took; it restores that look and passes
// it on to the other apps when the look is shared with them.
class VLLookPanel : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookPanel(QWidget *parent = nullptr);

    VLLookSettings *settings() const { return m_settings; }
    bool canUndo() const;

private:
    void refresh();

    VLLabel *m_title;
    QPushButton *m_undo;
    VLLookSettings *m_settings;
};

// A small round gear that any screen can lay over its top trailing corner. A click takes the whole
// current look as the undo point and opens the look panel, 400 by 620, below the gear.
class VLLookGear : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLLookGear(QWidget *parent = nullptr);

    // The open popover holding the panel; null while closed.
    QWidget *popover() const { return m_popover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void open();

    QPointer<QWidget> m_popover;
};

// Lays a gear over the view: 10 points inside its top trailing corner, above its content, outside its
// layout, so that the view keeps its own size. The gear follows the view's size.
VLLookGear *vlLookGear(QWidget *view);
