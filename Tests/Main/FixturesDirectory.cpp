#include "Tests/Main/FixturesDirectory.h"

const char* corvalineFixturesDirectory() { return CORVALINE_FIXTURES_PATH; }
