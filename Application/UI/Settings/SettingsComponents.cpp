#include "Application/UI/Settings/SettingsComponents.h"

namespace corvaline {

void SettingsToggleRow::flip() const {
    if (setIsOn) setIsOn(!isOn);
}

void SettingsActionRow::activate() const {
    if (action) action();
}

std::vector<SettingsRow> SettingsRow::separated(std::vector<SettingsRow> rows) {
    std::vector<SettingsRow> result;
    result.reserve(rows.empty() ? 0 : rows.size() * 2 - 1);
    for (SettingsRow& row : rows) {
        if (!result.empty()) result.push_back(divider());
        result.push_back(std::move(row));
    }
    return result;
}

const SettingsSectionContent* SettingsPaneContent::section(std::string_view title) const {
    for (const SettingsSectionContent& content : sections) {
        if (content.section.title == title) return &content;
    }
    return nullptr;
}

SettingsRow SettingsRow::statusHeader(SettingsStatusHeader header) { return {std::move(header)}; }

SettingsRow SettingsRow::toggle(SettingsToggleRow row) { return {std::move(row)}; }

SettingsRow SettingsRow::info(SettingsInfoRow row) { return {std::move(row)}; }

SettingsRow SettingsRow::action(SettingsActionRow row) { return {std::move(row)}; }

SettingsRow SettingsRow::divider() { return {SettingsCardDivider{}}; }

template class CaseVariant<
    SettingsStatusHeader, SettingsToggleRow, SettingsInfoRow, SettingsActionRow, SettingsCardDivider>;

}  // namespace corvaline
