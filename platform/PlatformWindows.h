#pragma once

// The platform services whose Linux stand-ins open windows: the AirDrop sharing window and the
// simulated permission prompt. The services themselves live in libraries without widgets, so a
// program with widgets puts these windows in place once at start-up, before the first send or
// permission question; without them there is no AirDrop and the simulated system cannot ask.
namespace PlatformWindows {

void install();

} // namespace PlatformWindows
