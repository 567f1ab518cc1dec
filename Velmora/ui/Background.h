#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// The window material: on this platform the desktop cannot be blurred from behind the window, so
// the heads-up window material is drawn as its usual opaque appearance over a desktop, a faint
// vertical sheen in the scheme's greys.
void vlPaintMaterial(QPainter &painter, const QRectF &rect, bool dark);

// The material view, filling whatever space it is given.
class VLVisualEffect : public QWidget
{
    Q_OBJECT
public:
    explicit VLVisualEffect(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The painted desktop drawn behind a look while it is rendered as a snapshot: white for the wall
// "white", black for "black", else a blue-to-rose gradient with two soft blurred blobs; then one
// veil colour over the whole wall (see VLKit::snapshotVeil). `scale` is device pixels per logical
// pixel.
QImage vlSnapshotDesktopImage(const QSize &size, const QString &wall, bool dark, qreal scale = 1);

// The snapshot desktop as a view; it reads the wall and the scheme from its environment.
class VLSnapshotDesktop : public QWidget
{
    Q_OBJECT
public:
    explicit VLSnapshotDesktop(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_cache;
    QString m_cacheKey;
};

// The full-window background of the look: the material (or, while the environment's snapshot
// switch is on, the snapshot desktop) where the palette is translucent, the look's backdrop
// picture blurred and faded by the look, the palette background at its scrim opacity and the
// style gradient at its tint. Place it behind a window's content, filling the window.
class VLBackground : public QWidget
{
    Q_OBJECT
public:
    explicit VLBackground(QWidget *parent = nullptr);

    // What the last paint drew, for tests: the layers in order, by name ("material", "snapshot",
    // "picture", "colour", "tint").
    QStringList lastLayers() const { return m_layers; }

    // Rounds the background's corners (continuous corners, antialiased edge); 0 fills the whole
    // rectangle. What lies outside the corners is left to whatever is beneath.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintLayers(QPainter &painter);

    QImage backdropLayer(const QSize &pixels, qreal scale);
    QImage desktopLayer(const QSize &size, const QString &wall, bool dark, qreal scale);

    QStringList m_layers;
    QImage m_backdrop;
    QString m_backdropKey;
    QImage m_desktop;
    QString m_desktopKey;
    qreal m_cornerRadius = 0;
};
