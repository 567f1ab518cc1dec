#pragma once

#include <QWidget>

class QPainter;
class QVBoxLayout;

// Paints the kit's panel surface into `rect`: the surface colour at 0.62, a primary-coloured
// border inside the edge that grows with the look's contrast, and a white highlight just inside
// the border fading from top to bottom; all one continuous-corner shape of `radius` × the look's
// radius scale.
void vlPaintPanelFill(QPainter &painter, const QRectF &rect, qreal radius, bool dark);

// The rounded panel surface. It paints behind whatever it holds: give it a layout and children to
// make a surface of your own.
class VLPanelFill : public QWidget
{
    Q_OBJECT
public:
    // `radius` is the base corner radius, scaled by the look.
    explicit VLPanelFill(qreal radius, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

// A panel: the content padded on all edges by `padding` × the look's density, on a panel surface
// of radius 18 that takes the size of the padded content.
class VLPanel : public VLPanelFill
{
    Q_OBJECT
public:
    VLPanel(qreal padding, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    qreal padding() const { return m_padding; }

protected:
    // The shared body of panels and cards, with its own base radius.
    VLPanel(qreal radius, qreal padding, QWidget *content, QWidget *parent);

private:
    void restyle();

    qreal m_padding;
    QWidget *m_content;
    QVBoxLayout *m_layout;
};
