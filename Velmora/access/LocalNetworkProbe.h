#pragma once

#include "Velmora/access/AccessKind.h"

#include <QString>

#include <functional>

// The Local Network permission has no status call: the probe browses for the suite's own
// service and watches what happens. The first browse is also what makes the system ask.
namespace VLLocalNetworkProbe {

// The browsed type: the first entry of the bundle's "NSBonjourServices" list, else
// "_vl-velmora._tcp".
QString serviceType();

// Starts the probe and returns at once. `completion` runs exactly once, on a background
// thread: granted when any service is seen, denied when the system refuses the browse, unknown
// when neither happened within `timeout` seconds.
void run(double timeout, std::function<void(VLAccessState)> completion);

} // namespace VLLocalNetworkProbe
