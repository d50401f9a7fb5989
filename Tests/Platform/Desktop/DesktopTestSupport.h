#pragma once

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/Panel.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace corvaline::desktop::testing {

inline std::filesystem::path accessibilityFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / name;
}

// A ghost-text panel as the overlay builds one: its text drawn in `drawRect` of content `content`
// big, the content's top left corner at `topLeft` (desktop coordinates, y up).
inline std::shared_ptr<Panel> ghostPanel(Size content, Point topLeft, std::string text = "ate",
                                         std::optional<Font> font = Font::system(13),
                                         std::optional<Rect> drawRect = std::nullopt) {
    auto panel = Panel::make(Rect{{0, 0}, {1, 1}}, PanelStyle::nonactivatingPanel, BackingStore::buffered, false);
    panel->setBackgroundColor(Color::clear());
    panel->setOpaque(false);
    panel->setHasShadow(false);
    panel->setIgnoresMouseEvents(true);
    panel->setLevel(WindowLevel::floating);
    panel->setCollectionBehavior(CollectionBehavior::canJoinAllSpaces | CollectionBehavior::transient |
                                 CollectionBehavior::ignoresCycle | CollectionBehavior::fullScreenAuxiliary);
    panel->setContent(PanelText{.text = std::move(text),
                                .font = std::move(font),
                                .color = Color::placeholderText(),
                                .drawRect = drawRect.value_or(Rect{{0.5, 0.25}, {content.width - 1, content.height - 1}})});
    panel->setContentSize(content);
    panel->setFrameTopLeftPoint(topLeft);
    return panel;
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
