#pragma once

#include <QPainterPath>
#include <QProxyStyle>

class QStyleOptionButton;

// The filled accent button: a white semibold label on a gradient of the glass accents in a
// rounded rectangle, with a glow of the accent beneath while enabled. Set it on a push button
// (`button->setStyle(AccentButtonStyle::accent())`).
class AccentButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    AccentButtonStyle();

    // The shared style to set wherever the accent button is wanted.
    static AccentButtonStyle *accent();

    // The gradient's colours from leading to trailing edge.
    static QList<QColor> fillColors();
    // A colour of the button in a state: brightness −0.08 while pressed, saturation 0.2 while
    // disabled. The whole button (fill, border, label and glow) takes it.
    static QColor stateColor(const QColor &color, bool enabled, bool pressed);
    // The button's outline in its rectangle, which is also where it takes clicks.
    static QPainterPath shape(const QRectF &rect);

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
        const QWidget *widget = nullptr) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void updateGlow(QWidget *widget);
    static void applyState(QImage &image, bool enabled, bool pressed);
    static void drawLabel(QPainter &painter, const QStyleOptionButton &button, const QWidget *widget);
};
