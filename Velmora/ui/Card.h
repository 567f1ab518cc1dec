#pragma once

#include "Velmora/ui/Panel.h"

// A card: a panel with the card radius 14.
class VLCard : public VLPanel
{
    Q_OBJECT
public:
    VLCard(qreal padding, QWidget *content, QWidget *parent = nullptr);
};
