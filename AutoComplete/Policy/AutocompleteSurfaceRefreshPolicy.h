#pragma once

// The settlement of surface reads: the policy's limits and delays, and the session's coordinator
// that applies them. Each type has its own header.

#include "AutoComplete/Policy/AutocompleteSurfaceSettlementPolicy.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCoordinator.h"
