#pragma once

// The session with every record of its operations complete: for the session's own sources and for
// whoever takes its operations' results apart. A source that only drives a session includes
// AutocompleteSessionCore.h.

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "AutoComplete/Session/AutocompleteSessionRecords.h"
