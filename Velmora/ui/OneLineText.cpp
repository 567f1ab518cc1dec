/*
 * Draws a lead and a text as one line, shortened to the widget's width. The setters store their
 * values and ask for a new layout or a repaint; the fitted result is not kept. Painting and
 * shownText() both call fitted() with the current width, so the reported text matches the drawn
 * one.
 */
#include "Velmora/ui/OneLineText.h"

#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QFontMetrics>
#include <QPainter>

VLOneLineText::VLOneLineText(const QFont &font, QWidget *parent)
    : QWidget(parent)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    vlFollowLook(this);
}

void VLOneLineText::setText(const QString &text, const QString &lead)
{
    if (text == m_text && lead == m_lead)
        return;
    m_text = text;
    m_lead = lead;
    updateGeometry();
    update();
}

void VLOneLineText::setLeadWeight(QFont::Weight weight)
{
    m_leadWeight = weight;
    updateGeometry();
    update();
}

void VLOneLineText::setInk(Ink ink)
{
    m_ink = std::move(ink);
    update();
}

QColor VLOneLineText::inkColor() const
{
    const bool dark = VLEnvironment::isDark(this);
    return m_ink ? m_ink(dark) : VLSystemColor::label(dark);
}

QFont VLOneLineText::leadFont() const
{
    QFont f = font();
    f.setWeight(m_leadWeight);
    return f;
}

QSize VLOneLineText::sizeHint() const
{
    const QFontMetrics lead(leadFont());
    const QFontMetrics rest(font());
    const int width = lead.horizontalAdvance(m_lead) + rest.horizontalAdvance(m_text);
    return { width + 1, std::max(lead.height(), rest.height()) };
}

QSize VLOneLineText::minimumSizeHint() const
{
    const QFontMetrics rest(font());
    // Two ellipses wide at the least, unless the whole line is narrower still.
    return { std::min(sizeHint().width(), rest.horizontalAdvance(QStringLiteral("…")) * 2), sizeHint().height() };
}

// With a lead 40 wide, a text of 100 and a width of 90, the line does not fit (140), so the text
// is elided into the remaining 50. At a width of 30 the text is dropped and the lead is elided
// into 30.
std::pair<QString, QString> VLOneLineText::fitted(int width) const
{
    const QFontMetrics lead(leadFont());
    const QFontMetrics rest(font());
    const int leadWidth = lead.horizontalAdvance(m_lead);
    if (leadWidth + rest.horizontalAdvance(m_text) <= width)
        return { m_lead, m_text };
    if (leadWidth < width && !m_text.isEmpty()) {
        // When nothing of the text fits beside the lead, the cut is empty and the lead is elided
        // alone below.
        const QString cut = rest.elidedText(m_text, Qt::ElideRight, width - leadWidth);
        if (!cut.isEmpty())
            return { m_lead, cut };
    }
    if (m_lead.isEmpty())
        return { {}, rest.elidedText(m_text, Qt::ElideRight, width) };
    return { lead.elidedText(m_lead, Qt::ElideRight, width), {} };
}

QString VLOneLineText::shownText() const
{
    const auto [lead, text] = fitted(width());
    return lead + text;
}

void VLOneLineText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(inkColor());
    const auto [lead, text] = fitted(width());
    const QFontMetrics leadMetrics(leadFont());
    QRect area = rect();
    if (!lead.isEmpty()) {
        painter.setFont(leadFont());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lead);
        // The text starts where the lead ends, measured in the lead's own weight.
        area.setLeft(area.left() + leadMetrics.horizontalAdvance(lead));
    }
    painter.setFont(font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}
