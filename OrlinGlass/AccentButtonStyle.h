#pragma once

#include <QProxyStyle>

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

    // The gradient's colours from leading to trailing edge, pressed and disabled states applied.
    static QList<QColor> fillColors(bool enabled, bool pressed);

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
};
