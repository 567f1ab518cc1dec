/*
 * Stacks an upper-cased title label over a content widget, with a gap that restyle() recomputes
 * from the look's density.
 */
#include "Velmora/ui/Section.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"

#include <QVBoxLayout>

#include <cmath>

// title() returns the string as passed, while the label holds the upper-cased copy. Without
// content only the title is laid out.
VLSection::VLSection(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_titleLabel(new VLLabel(title.toUpper(), this))
    , m_content(content)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("vlSection"));
    m_titleLabel->setObjectName(QStringLiteral("vlSectionTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setLookFont(11, QFont::DemiBold);
    m_titleLabel->setInk(Look::dimColor());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignLeft);
    if (m_content)
        m_layout->addWidget(m_content);
    vlFollowLook(this, [this] { restyle(); });
}

void VLSection::restyle()
{
    // Rounded to whole pixels: a scaled gap of 9.6 becomes 10.
    m_layout->setSpacing(int(std::lround(VLKit::space(8, Look::shared().density()))));
}
