#pragma once

// Every record of the session, complete: those of its state (AutocompleteSessionStateRecords.h)
// and those of its operations (AutocompleteSessionOperationRecords.h).

#include "AutoComplete/Session/AutocompleteSessionOperationRecords.h"
#include "AutoComplete/Session/AutocompleteSessionStateRecords.h"
