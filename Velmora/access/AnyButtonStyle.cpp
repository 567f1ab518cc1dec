#include "Velmora/access/AnyButtonStyle.h"

#include "Velmora/ui/Buttons.h"

#include <QAbstractButton>

AnyButtonStyle::AnyButtonStyle(Make make)
    : m_make(std::move(make))
{ }

AnyButtonStyle AnyButtonStyle::primary()
{
    return AnyButtonStyle([] { return static_cast<QStyle *>(VLPrimaryButtonStyle::vlPrimary()); });
}

AnyButtonStyle AnyButtonStyle::secondary()
{
    return AnyButtonStyle([] { return static_cast<QStyle *>(VLSecondaryButtonStyle::vlSecondary()); });
}

void AnyButtonStyle::apply(QAbstractButton *button) const
{
    QStyle *wanted = m_make();
    // Setting the same style again would take the button's look apart and build it anew.
    if (button->style() != wanted)
        button->setStyle(wanted);
}
