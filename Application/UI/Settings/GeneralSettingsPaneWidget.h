#pragma once

// The General page as a widget: draws GeneralSettingsPane's content and draws it again one turn
// after a change of what the page shows, keeping the scroll position. Building it is the
// page's appearance (the refresh of statistics, inline predictions and the login item).
// Main thread.

#include <optional>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

#include "Application/UI/Settings/GeneralSettingsPane.h"

class QScrollArea;

namespace corvaline {

class GeneralSettingsPaneWidget final : public QWidget {
public:
    explicit GeneralSettingsPaneWidget(SettingsEnvironment environment, QWidget* parent = nullptr);
    ~GeneralSettingsPaneWidget() override;

    const GeneralSettingsPane& pane() const { return pane_; }
    QScrollArea* paneWidget() const { return shown_; }
    // Draws the current content now (normally one turn after a change).
    void refresh();

private:
    void scheduleRefresh();

    GeneralSettingsPane pane_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;
    std::optional<GeneralSettingsPane::Inputs> shownInputs_;
    QScrollArea* shown_ = nullptr;
};

}  // namespace corvaline
