/*
 * Connects the Linux sharing service and the simulated permission prompt to the hooks through
 * which shared code reaches them.
 */
#include "platform/PlatformWindows.h"

#include "platform/SharingService.h"
#include "platform/linux/LinuxSharingService.h"
#include "platform/linux/SimulatedPermissionBackend.h"
#include "platform/linux/SimulatedPermissionPrompt.h"

void PlatformWindows::install()
{
    SharingService::setFactory(makeLinuxSharingService);
    SimulatedPermissionBackend::setPrompt(showSimulatedPermissionPrompt);
}
