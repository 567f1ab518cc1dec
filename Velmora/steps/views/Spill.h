#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QPainter;
class QWidget;

// Drawing of a small widget that reaches beyond the box the layout gives it (a dot's ripple, an
// icon's halo). The widget keeps its box and draws its picture there as usual; around the box,
// where a widget cannot paint, a transparent layer of a host widget (an ancestor) draws the same
// picture, beneath the host's other children. Without a host the picture is cut at the box.
class VLSpill final : public QObject
{
    Q_OBJECT
public:
    // Draws the widget's picture in the widget's own coordinates.
    using Paint = std::function<void(QPainter &)>;

    // `reach`: how far, in points, the picture may go beyond the widget's box on every side.
    VLSpill(QWidget *widget, int reach, Paint paint);
    ~VLSpill() override;

    // The ancestor on which the picture spills; null: none.
    void setHost(QWidget *host);
    QWidget *host() const { return m_host; }

    // Asks for the picture to be drawn again, in the box and around it.
    void update();

    QWidget *widget() const { return m_widget; }
    int reach() const { return m_reach; }
    // The widget's box in the host's coordinates, or an empty one while the host does not show it.
    QRect boxOnHost() const;
    // Draws the picture on the host's layer, which has set the painter to the widget's box.
    void paint(QPainter &painter) const { m_paint(painter); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshHost();

    QWidget *m_widget;
    int m_reach;
    Paint m_paint;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_layer; // the host's layer that draws around the box
    QRect m_lastBox; // where the host's layer drew the picture last, in the host's coordinates
};
