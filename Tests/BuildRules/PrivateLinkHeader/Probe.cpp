// The diagnostics library uses the platform core in its sources only, so linking it
// does not make the core's headers reachable.
#include "Platform/Core/Concurrency/Clock.h"
