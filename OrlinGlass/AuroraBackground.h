#pragma once

#include "OrlinGlass/GlassPalette.h"

#include <QRadialGradient>
#include <QWidget>

// The full-window background of a glass window: the base colour at the window's glass level over
// the window material, three soft glows of the accent colours and the preset's veil. Content is
// laid out on top of it.
class AuroraBackground : public QWidget
{
    Q_OBJECT
public:
    explicit AuroraBackground(QWidget *parent = nullptr);

    // A radial glow of a colour at opacity a, centred where x and y (−1 and 1 are the view's
    // edges) fall in a view of this size, fading out at 0.6 × r.
    static QRadialGradient glow(const QColor &color, qreal x, qreal y, qreal r, qreal a, const QSizeF &size);
    // The three glows for a view of this size in the current look and a scheme (by default the
    // one in force), back to front.
    static QList<QRadialGradient> glows(const QSizeF &size);
    static QList<QRadialGradient> glows(const QSizeF &size, GlassScheme scheme);

protected:
    void paintEvent(QPaintEvent *event) override;
};
