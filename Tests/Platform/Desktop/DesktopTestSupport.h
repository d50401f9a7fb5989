#pragma once

#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace corvaline::desktop::testing {

inline std::filesystem::path accessibilityFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / name;
}

// A fresh desktop for every test, on virtual time.
class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() { desktop.reset(); }
    ~DesktopTest() override { desktop.reset(); }

    TestExecutor executor;
    SimulatedDesktop& desktop = SimulatedDesktop::shared();
};

}  // namespace corvaline::desktop::testing
