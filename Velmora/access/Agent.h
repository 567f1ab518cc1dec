#pragma once

// The agent client's paths and probe live in the widget-free agent library.
#include "Velmora/access/agent/Agent.h"
