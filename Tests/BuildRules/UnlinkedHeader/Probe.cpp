// Links only the platform core, so the hand-off's headers must be out of reach.
#include "SuggestionHandoff/SuggestionTextBytes.h"
