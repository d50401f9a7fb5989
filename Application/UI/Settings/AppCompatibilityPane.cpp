#include "Application/UI/Settings/AppCompatibilityPane.h"

#include "Application/UI/State/AppState.h"

namespace corvaline {

namespace {

std::shared_ptr<AppCompatibilityCatalogServing> serviceOrDefault(std::shared_ptr<AppCompatibilityCatalogServing> service) {
    if (service) return service;
    return std::make_shared<AppCompatibilityCatalogService>();
}

}  // namespace

std::optional<std::string> AppCompatibilityRowEntry::detailText() const {
    if (!isExpanded) return std::nullopt;
    return AppCompatibilityPaneModel::detailText(row);
}

AppCompatibilityPane::AppCompatibilityPane(std::shared_ptr<AppState> appState,
                                           std::shared_ptr<AppCompatibilityCatalogServing> catalogService)
    : appState_(std::move(appState)),
      catalogService_(serviceOrDefault(std::move(catalogService))),
      model_(catalogService_->rowPresentations()) {}

void AppCompatibilityPane::setSearchText(std::string text) {
    if (text == model_.searchText()) return;
    objectWillChange_.send();
    model_.setSearchText(std::move(text));
}

void AppCompatibilityPane::toggle(const std::string& id) {
    objectWillChange_.send();
    model_.toggle(id);
}

std::vector<AppCompatibilityRowEntry> AppCompatibilityPane::entries() const {
    std::vector<AppCompatibilityRowEntry> entries;
    for (AppCompatibilityRowPresentation& row : model_.visibleRows()) {
        const bool expanded = model_.isExpanded(row.id);
        entries.push_back({.row = std::move(row), .isExpanded = expanded});
    }
    return entries;
}

std::optional<std::string_view> AppCompatibilityPane::emptyListMessage() const {
    if (!model_.visibleRows().empty()) return std::nullopt;
    return AppCompatibilityViewModel::emptyListMessage(model_.searchText());
}

void AppCompatibilityPane::reportIssue(const std::string& id) {
    for (const AppCompatibilityRowPresentation& row : model_.viewModel().rows()) {
        if (row.id == id) {
            appState_->setPendingReportData(AppCompatibilityPaneModel::reportDraft(row));
            return;
        }
    }
}

}  // namespace corvaline
