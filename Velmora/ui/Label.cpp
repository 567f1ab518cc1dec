/*
 * Draws text whose colour and font follow the look. Colour is settled at each paint, while the
 * font is rebuilt by `restyle` when the look, the look font or the text scale changes. Plain texts
 * are left to QLabel; a wrapping text with a line limit is broken by `shownLines`, which serves
 * both measuring and painting. The width limit affects only the size the label asks for.
 */
#include "Velmora/ui/Label.h"

#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

VLLabel::VLLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Inside a button a label would take the button's text role; the kit's texts keep their own.
    setForegroundRole(QPalette::WindowText);
    vlFollowLook(this, [this] { restyle(); });
}

void VLLabel::setInk(Ink ink)
{
    m_ink = std::move(ink);
    update();
}

void VLLabel::setInk(const VLLiveColor &color)
{
    setInk([color](bool dark) { return color.resolve(dark); });
}

void VLLabel::setInk(const VLInk &ink)
{
    // An ink that resolves to no colour falls back to the label colour of the same scheme.
    setInk([ink](bool dark) { return ink.resolve(dark).value_or(VLSystemColor::label(dark)); });
}

void VLLabel::setLookFont(double size, QFont::Weight weight, Look::FontDesign design)
{
    m_lookFont = LookFont { size, weight, design };
    restyle();
}

void VLLabel::setTextScale(std::optional<double> scale)
{
    // Kept even without a look font, so it takes effect once `setLookFont` is called.
    m_textScale = scale;
    restyle();
}

void VLLabel::setMaxLines(int lines)
{
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

QStringList VLLabel::shownLines(int width) const
{
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Without a limit this compares with −1, which no count matches, so the whole text is laid
        // out uncut.
        if (lines.size() == m_maxLines - 1) {
            // The last line allowed takes the rest of the text, cut with "…" when it does not fit.
            const QString rest = text().mid(line.textStart()).simplified();
            // Line breaks in the rest were turned into spaces by `simplified`, so the remainder is
            // measured and cut as one line.
            lines << QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void VLLabel::setWidthLimit(int limit)
{
    m_widthLimit = limit;
    updateGeometry();
}

QSize VLLabel::sizeHint() const
{
    if (m_widthLimit <= 0 || !wordWrap())
        return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    // The extra pixel leaves room for a fraction lost when the text's width is rounded; without it
    // a one-line text could wrap.
    const int oneLine = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
    const int width = std::min(oneLine, m_widthLimit);
    return { width, heightForWidth(width) };
}

int VLLabel::heightForWidth(int width) const
{
    // Must match the cap in `sizeHint`: a text limited to 200 and offered 300 is measured at 200.
    if (m_widthLimit > 0 && wordWrap())
        width = std::min(width, m_widthLimit);
    if (m_maxLines > 0 && wordWrap()) {
        const QMargins m = contentsMargins();
        // Lines are broken inside the margins, so both margins come off the width here and are
        // added back to the height below.
        const int inner = std::max(1, width - m.left() - m.right() - 2 * margin());
        const int count = std::max<qsizetype>(1, shownLines(inner).size());
        return int(std::ceil(count * QFontMetricsF(font()).lineSpacing())) + m.top() + m.bottom() + 2 * margin();
    }
    return QLabel::heightForWidth(width);
}

QColor VLLabel::inkColor() const
{
    const bool dark = VLEnvironment::isDark(this);
    return m_ink ? m_ink(dark) : VLSystemColor::label(dark);
}

void VLLabel::restyle()
{
    // Without a look font the label keeps the font it inherits or was given.
    if (!m_lookFont)
        return;
    const Look &look = Look::shared();
    // The look's font multiplies by its own scale: a size given here in the scale's stead.
    const double size = m_textScale && look.textScale() > 0
        ? m_lookFont->size * *m_textScale / look.textScale()
        : m_lookFont->size;
    setFont(look.font(size, m_lookFont->weight, m_lookFont->design));
}

void VLLabel::paintEvent(QPaintEvent *event)
{
    // The scheme is known only where the label sits, so the colour is settled as it paints; the
    // palette changes only when the colour did, so this asks for no further paint.
    const QColor ink = inkColor();
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
    // The line limit counts only for wrapping text; a single-line label is drawn by QLabel
    // whatever its limit.
    if (m_maxLines <= 0 || !wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ink);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const QFontMetricsF metrics(font());
    // Text is drawn from its baseline, so the first line starts one ascent below the top edge.
    qreal y = area.top() + metrics.ascent();
    // Swaps left and right for right-to-left layouts. Only the horizontal part is used: the lines
    // run down from the top.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    for (const QString &line : shownLines(area.width())) {
        qreal x = area.left();
        if (horizontal & Qt::AlignHCenter)
            x += (area.width() - metrics.horizontalAdvance(line)) / 2;
        else if (horizontal & Qt::AlignRight)
            x += area.width() - metrics.horizontalAdvance(line);
        painter.drawText(QPointF(x, y), line);
        y += metrics.lineSpacing();
    }
}
