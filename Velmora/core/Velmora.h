#pragma once

// The suite's module catalogue, the module status model, the release manifest and the suite settings record.
#include "Velmora/core/Module.h"
#include "Velmora/core/ModuleStatus.h"
#include "Velmora/core/Release.h"
#include "Velmora/core/VelmoraSettings.h"
