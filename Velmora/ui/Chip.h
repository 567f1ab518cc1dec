#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A small tag: the text (11, medium) padded 7 × 3, on its colour (or, without one, the primary
// colour) at an opacity that grows with the look's contrast, radius 8 × the radius scale. A
// coloured chip writes in its own hue made readable on that background in either scheme; a
// neutral chip in the look's text colour.
class VLChip : public QWidget
{
    Q_OBJECT
public:
    explicit VLChip(const QString &text, const std::optional<QColor> &color = std::nullopt, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const std::optional<QColor> &color);

    // What the chip draws with now, in its scheme.
    QColor background() const;
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QString m_text;
    std::optional<QColor> m_color;
};
