// Links the platform core, whose Internal/ headers are for its own sources only.
#include "Platform/Core/Internal/ICUText.h"
