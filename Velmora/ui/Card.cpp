/*
 * Fixes the panel's radius and passes padding, content and parent through unchanged.
 */
#include "Velmora/ui/Card.h"

VLCard::VLCard(qreal padding, QWidget *content, QWidget *parent)
    : VLPanel(14, padding, content, parent)
{
    setObjectName(QStringLiteral("vlCard"));
}
