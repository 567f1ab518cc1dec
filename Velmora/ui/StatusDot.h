#pragma once

#include "Velmora/look/PaletteBox.h"

#include <QWidget>

// A round status dot of `size` points: filled with its colour, a 1-point white rim at opacity 0.6
// inside its edge, and a soft glow of its colour at opacity 0.6 around it.
class VLStatusDot : public QWidget
{
    Q_OBJECT
public:
    // A live colour (a status colour of the tokens) follows the look and the scheme.
    VLStatusDot(const VLLiveColor &color, qreal size, QWidget *parent = nullptr);
    VLStatusDot(const QColor &color, qreal size, QWidget *parent = nullptr);

    void setColor(const VLLiveColor &color);
    void setColor(const QColor &color);
    // The fill colour now, in the dot's scheme.
    QColor color() const;
    qreal diameter() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    VLLiveColor m_color;
    qreal m_size;
};
