#pragma once

// The Chromium DOM class lists Slack's tree exposes ("AXDOMClassList"), and the class names the
// reads rely on.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class SlackDOMClasses final {
public:
    SlackDOMClasses() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.05f;

    static constexpr std::string_view messageBodyPrefix = "p-rich_text";
    static constexpr std::string_view timestamp = "c-timestamp";
    static constexpr std::string_view replyBarDescription = "c-message__reply_bar_description";
    static constexpr std::string_view dayDividerPill = "c-message_list__day_divider__label__pill";
    static constexpr std::string_view forewordPrefix = "p-message_pane__foreword";
    static constexpr std::string_view messageOwner = "c-message_kit__actions";
    static constexpr std::string_view messageHover = "c-message_kit__hover";
    static constexpr std::string_view listRow = "c-virtual_list__item";
    static constexpr std::string_view senderButton = "c-message__sender_button";
    static constexpr std::string_view compactMarker = "p-message_pane_message__compact_timestamp--adjacent";
    static constexpr std::string_view controlStrip = "p-control_strip";
    static constexpr std::string_view userButton = "p-ia__nav__user__button";

    // An unreadable list is empty.
    static std::vector<std::string> classes(const AXUIElement& element, const Reader& reader);

    static bool contains(const std::vector<std::string>& classes, std::string_view name) {
        return std::any_of(classes.begin(), classes.end(), [&](const std::string& item) { return item == name; });
    }
    static bool containsPrefix(const std::vector<std::string>& classes, std::string_view prefix) {
        return std::any_of(classes.begin(), classes.end(),
                           [&](const std::string& item) { return std::string_view(item).substr(0, prefix.size()) == prefix; });
    }

    static bool hasClass(const AXUIElement& element, std::string_view name, const Reader& reader);
};

}  // namespace corvaline
