#pragma once

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace corvaline::testing {

inline std::filesystem::path accessibilityFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / name;
}

// A fresh simulated desktop for every test, on virtual time.
class SurfaceAdapterTest : public ::testing::Test {
protected:
    SurfaceAdapterTest() { desktop.reset(); }
    ~SurfaceAdapterTest() override { desktop.reset(); }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
};

}  // namespace corvaline::testing
