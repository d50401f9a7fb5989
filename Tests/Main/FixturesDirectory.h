#pragma once

// Where the shared test fixtures live. Test and benchmark sources reach it as
// CORVALINE_FIXTURES_DIR; only FixturesDirectory.cpp carries the absolute path, so the
// compiler cache serves every other object to any checkout of the tree.
const char* corvalineFixturesDirectory();
