#include "Velmora/look/Look.h"

void Look::apply()
{
    if (m_holding)
        return;
    rebuild();
    if (m_onApply)
        m_onApply();
}

void Look::rebuild() { }

void Look::loadBackdrop() { }
