#pragma once

// The kit every settings page is assembled from: a scrolling pane with a title block, titled
// sections that wrap their rows in a rounded card, a fixed set of row kinds (switch, information,
// action, status header), the hairline divider between rows and a small coloured badge. Each is
// a value holding what it shows; the widgets (SettingsComponentWidgets.h) draw exactly these.
// Pages never draw their own cards, rows or colours.
//
//     SettingsSectionContent startup{
//         .section = {.title = "Startup", .footer = std::nullopt},
//         .rows = SettingsRow::separated({SettingsRow::toggle({.title = "Open at login", ...})}),
//     };
//
// A switch row does not flip itself: it asks `setIsOn` for the new position and shows whatever
// the page's next `isOn` says, so a refused change springs back.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Application/UI/ViewColor.h"
#include "Platform/Core/CaseVariant.h"

namespace corvaline {

struct SettingsPane {
    static constexpr double maxWidth = 560;
    static constexpr double spacing = 22;

    std::string title{};
    std::string subtitle{};
    bool operator==(const SettingsPane&) const = default;
};

struct SettingsSection {
    std::string title{};
    // Absent: title and card only, no caption line below the card.
    std::optional<std::string> footer{};
    bool operator==(const SettingsSection&) const = default;
};

struct SettingsCardDivider {
    static constexpr double leadingInset = 14;
    bool operator==(const SettingsCardDivider&) const = default;
};

struct SettingsBadge {
    std::string text{};
    ViewColor tint{};
    bool operator==(const SettingsBadge&) const = default;
};

// A text at the end of a row, in callout medium, secondary.
struct SettingsTrailingText {
    std::string text{};
    bool operator==(const SettingsTrailingText&) const = default;
};

// What a row may show at its trailing edge.
using SettingsTrailing = std::variant<SettingsBadge, SettingsTrailingText>;

struct SettingsStatusHeader {
    std::string systemImage{};
    ViewColor tint{};
    std::string title{};
    std::string subtitle{};
    // Absent: no capsule.
    std::optional<std::string> trailingText{};

    ViewColor circleFill() const { return tint.withOpacity(0.16); }
    static ViewColor capsuleFill() { return ViewColor::secondary(0.12); }
    bool operator==(const SettingsStatusHeader&) const = default;
};

struct SettingsToggleRow {
    std::string title{};
    std::optional<std::string> subtitle{};
    bool isOn = false;
    // Called with the position the user asked for.
    std::function<void(bool)> setIsOn{};
    std::optional<SettingsTrailing> trailing{};

    // What an accessibility client reads as the switch's value.
    std::string_view accessibilityValue() const { return isOn ? "On" : "Off"; }
    // The user flipped the switch.
    void flip() const;
};

struct SettingsInfoRow {
    std::string systemImage{};
    ViewColor tint{};
    std::string title{};
    std::optional<std::string> subtitle{};
    std::optional<SettingsTrailing> trailing{};
    bool operator==(const SettingsInfoRow&) const = default;
};

struct SettingsActionRow {
    static constexpr std::string_view chevronSymbol = "chevron.right";

    std::string systemImage{};
    ViewColor tint{};
    std::string title{};
    std::optional<std::string> subtitle{};
    std::function<void()> action{};

    void activate() const;
};

// One entry of a card.
struct SettingsRow {
    CaseVariant<SettingsStatusHeader, SettingsToggleRow, SettingsInfoRow, SettingsActionRow, SettingsCardDivider> value;

    static SettingsRow statusHeader(SettingsStatusHeader header);
    static SettingsRow toggle(SettingsToggleRow row);
    static SettingsRow info(SettingsInfoRow row);
    static SettingsRow action(SettingsActionRow row);
    static SettingsRow divider();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The rows with a divider between each two neighbours.
    static std::vector<SettingsRow> separated(std::vector<SettingsRow> rows);
};
extern template class CaseVariant<
    SettingsStatusHeader, SettingsToggleRow, SettingsInfoRow, SettingsActionRow, SettingsCardDivider>;

struct SettingsSectionContent {
    SettingsSection section{};
    std::vector<SettingsRow> rows{};

    // The first row of that kind, null when there is none.
    template <class Case> const Case* first() const {
        for (const SettingsRow& row : rows) {
            if (const Case* found = row.as<Case>()) return found;
        }
        return nullptr;
    }
};

// A whole page made only of sections of standard rows.
struct SettingsPaneContent {
    SettingsPane pane{};
    std::vector<SettingsSectionContent> sections{};

    // The section with that title, null when there is none.
    const SettingsSectionContent* section(std::string_view title) const;
};

}  // namespace corvaline
