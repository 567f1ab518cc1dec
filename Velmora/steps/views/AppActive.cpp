/*
 * Keeps one flag for the whole process, read from Qt's application state on first use, updated by
 * its signal and announced only when it really changes.
 */
#include "Velmora/steps/views/AppActive.h"

#include <QGuiApplication>

VLAppActive &VLAppActive::shared()
{
    static VLAppActive *instance = new VLAppActive;
    return *instance;
}

VLAppActive::VLAppActive()
{
    m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { set(state == Qt::ApplicationActive); });
}

void VLAppActive::set(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit changed(active);
}
