#pragma once

#include <QList>
#include <QPointer>
#include <QProxyStyle>

class QAbstractButton;

// The kit's two button styles, drawn from the live look. Only pressing changes how a button looks:
// neither style reads the enabled state or pointer hover. A style is process-wide; give a button
// one with `apply`:
//
//     VLPrimaryButtonStyle::apply(button);
//
// The style sets the button's font and size from the look and follows every change of look.
class VLButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawControl(
        ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption *option, const QSize &contents, const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;

protected:
    VLButtonStyle();

    virtual QFont font() const = 0;
    // Padding around the label, horizontal and vertical, in logical pixels.
    virtual QSizeF padding() const = 0;
    virtual void paintBackground(QPainter &painter, const QRectF &rect, bool pressed, bool dark) const = 0;
    virtual QColor labelColor(const QWidget *widget, bool dark) const = 0;
    virtual qreal opacity(bool pressed) const = 0;
    // Called when a polished button changes pressed state or the look changes.
    virtual void restyle(QAbstractButton *) const { }

private:
    void lookChanged();

    QList<QPointer<QWidget>> m_buttons;
};

// The emphasised button: white semibold 13 text on the look's fill gradient, padded 16 × 9 (× the
// look's density), radius 10 (× the radius scale), with a soft fill-coloured shadow that tightens
// while pressed, when the whole button also drops to opacity 0.75.
class VLPrimaryButtonStyle final : public VLButtonStyle
{
    Q_OBJECT
public:
    // The process-wide style.
    static VLPrimaryButtonStyle *vlPrimary();
    static void apply(QAbstractButton *button);

protected:
    QFont font() const override;
    QSizeF padding() const override;
    void paintBackground(QPainter &painter, const QRectF &rect, bool pressed, bool dark) const override;
    QColor labelColor(const QWidget *widget, bool dark) const override;
    qreal opacity(bool pressed) const override;
    void restyle(QAbstractButton *button) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using VLButtonStyle::polish;
    using VLButtonStyle::unpolish;

private:
    VLPrimaryButtonStyle() = default;
};

// The plain button: medium 13 text in the inherited colour on the look's raised colour (0.62, full
// while pressed), padded 12 × 8 (× density), radius 10 (× radius scale), with a 1-point border
// whose opacity grows with the look's contrast.
class VLSecondaryButtonStyle final : public VLButtonStyle
{
    Q_OBJECT
public:
    static VLSecondaryButtonStyle *vlSecondary();
    static void apply(QAbstractButton *button);

protected:
    QFont font() const override;
    QSizeF padding() const override;
    void paintBackground(QPainter &painter, const QRectF &rect, bool pressed, bool dark) const override;
    QColor labelColor(const QWidget *widget, bool dark) const override;
    qreal opacity(bool) const override { return 1; }

private:
    VLSecondaryButtonStyle() = default;
};
