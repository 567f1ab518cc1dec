#pragma once

#include <QRadialGradient>
#include <QWidget>

class VisualEffect;

// The window's full background: the window material (only while the window zone has glass), the
// base colour at opacity 1 − glass, three soft glows of the accents and the preset's veil. It
// moves nothing; it redraws when the glass look, the scheme or its size changes.
class AppAurora : public QWidget
{
    Q_OBJECT
public:
    explicit AppAurora(QWidget *parent = nullptr);

    // The material stand-in beneath the colours; hidden while the window zone's glass level is 0.
    VisualEffect *blur() const { return m_blur; }

    // The base colour at the window's glass level g (0 to 1).
    static QColor base(bool dark, double g);

    // Paints base, glows and veil over an area.
    static void paintLayers(QPainter &painter, const QRectF &area, bool dark, double g);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();

    VisualEffect *m_blur;
    QWidget *m_layers;
};
