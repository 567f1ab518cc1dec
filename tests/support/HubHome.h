#pragma once

#include "Velmora/core/VelmoraHub.h"
#include "support/TestHome.h"

// A fresh home for one test case whose hub root follows it: the hub forgets the root and projects
// it computed once the home is in place, and again before the home goes away.
class HubHome : public TestHome
{
public:
    HubHome() { VLHub::resetForTesting(); }
    ~HubHome() { VLHub::resetForTesting(); }
};
