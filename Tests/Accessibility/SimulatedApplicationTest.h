#pragma once

#include "Accessibility/AXUIElement.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::testing {

inline std::filesystem::path accessibilityFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / name;
}

// A test with its own simulated host installed and one application loaded.
class SimulatedApplicationTest : public ::testing::Test {
protected:
    explicit SimulatedApplicationTest(std::string_view fixture)
        : processIdentifier(host->loadApplication(accessibilityFixture(fixture))) {}

    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }

    std::vector<AXUIElement> elements(std::initializer_list<std::string_view> ids) const {
        std::vector<AXUIElement> found;
        for (const auto id : ids) {
            found.push_back(element(id));
        }
        return found;
    }

    std::shared_ptr<ax::SimulatedAccessibilityHost> host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
    int32_t processIdentifier = 0;
};

}  // namespace corvaline::testing
