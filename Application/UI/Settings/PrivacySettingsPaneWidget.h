#pragma once

// The Privacy page as a widget: the local-processing statement (text only) and the analytics
// switch, redrawn one turn after AppSettings publishes a new value, so a change made elsewhere
// shows at once and a flip shows what AppSettings then holds.
//
// Main thread.

#include <memory>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

class QVBoxLayout;

namespace corvaline {

class PrivacySettingsPane;

namespace views {
class SettingsSwitch;
}

class PrivacySettingsPaneWidget final : public QWidget {
public:
    explicit PrivacySettingsPaneWidget(std::shared_ptr<PrivacySettingsPane> pane, QWidget* parent = nullptr);
    ~PrivacySettingsPaneWidget() override;

    views::SettingsSwitch* analyticsSwitch() const { return switch_; }
    void refresh();

private:
    std::shared_ptr<PrivacySettingsPane> pane_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;
    QVBoxLayout* toggleHost_ = nullptr;
    views::SettingsSwitch* switch_ = nullptr;
};

}  // namespace corvaline
