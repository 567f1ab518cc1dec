/*
 * Stacks a title label above a glass card. The card is built around an inner widget whose vertical
 * layout is m_content, so widgets added through addWidget() land inside the card, under the ones
 * added before.
 */
#include "Parcelo/main/GlassSection.h"

#include "OrlinGlass/GlassCard.h"
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/WindowStyle.h"
#include "Velmora/ui/Label.h"

#include <QVBoxLayout>

GlassSection::GlassSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    // Created without a parent; adding it to the outer layout below makes the section its owner.
    auto *label = new VLLabel(title.toUpper());
    label->setObjectName(QStringLiteral("section.title"));
    label->setFont(WindowStyle::font(12, QFont::DemiBold));
    label->setInk(VLInk(VLInkLevel::secondary));
    label->setWordWrap(true);
    m_titleLabel = label;

    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("section.content"));
    m_content = new QVBoxLayout(inner);
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(8);
    m_card = glassCard(inner, std::nullopt, GlassZone::cards, true);
    m_card->setObjectName(QStringLiteral("section.card"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_card);
}

void GlassSection::addWidget(QWidget *widget)
{
    m_content->addWidget(widget);
}
