#pragma once

#include "Velmora/look/Look.h"

#include <QLabel>

#include <functional>
#include <optional>

// A text of the kit: its colour is resolved from the live look in the scheme it is drawn in every
// time it paints, and its font, when it is a look font, follows the look's text scale and font
// choice. By default it draws in the primary label colour of its scheme and inherits its font.
class VLLabel : public QLabel
{
    Q_OBJECT
public:
    explicit VLLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The text colour for a scheme (true: dark).
    using Ink = std::function<QColor(bool dark)>;
    void setInk(Ink ink);
    void setInk(const VLLiveColor &color);
    void setInk(const VLInk &ink);

    // A look font: size × text scale in pixels, the weight, the look's font design for Default.
    void setLookFont(
        double size, QFont::Weight weight = QFont::Normal, Look::FontDesign design = Look::FontDesign::Default);

    // Draws a look font at `scale` in place of the look's text scale while set (a view that
    // animates a change of text size steps through the scales in between); unset follows the look.
    void setTextScale(std::optional<double> scale);

    // A wrapping text shows at most `lines` lines; a longer one ends its last line with "…", as
    // the platform's text views do. 0: no limit.
    void setMaxLines(int lines);
    // The text laid out at `width` within the line limit, as drawn: its lines, the last ending in
    // "…" when the text was cut.
    QStringList shownLines(int width) const;

    // A wrapping text that asks for its one-line width up to `limit` pixels and wraps beyond it;
    // 0 leaves the platform's own guess.
    void setWidthLimit(int limit);
    QSize sizeHint() const override;
    // A layout that offers more than the limit still gets the height of the limited width.
    int heightForWidth(int width) const override;

    // The colour the text draws in now.
    QColor inkColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    Ink m_ink;
    struct LookFont {
        double size;
        QFont::Weight weight;
        Look::FontDesign design;
    };
    std::optional<LookFont> m_lookFont;
    std::optional<double> m_textScale;
    int m_widthLimit = 0;
    int m_maxLines = 0;
};
