#pragma once

// The settings window's content as a widget: the fixed sidebar of the six pages, a hairline,
// and the current page, laid out from a SettingsView. The first time it is shown the view acts
// on the pending destination and draft; afterwards every change of the page or the support mode
// is drawn one turn later, and a new page (or the support page in its other mode) is built
// afresh by makeSettingsPage.
//
//     SettingsViewWidget window(SettingsView::make(SettingsEnvironment::standard(appState)));
//     window.show();
//
// Never smaller than 720 x 540 points. Main thread.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

#include "Application/UI/Settings/SettingsTab.h"

class QVBoxLayout;

namespace corvaline {

namespace views {
class PlainButton;
}
class SettingsView;

class SettingsViewWidget final : public QWidget {
public:
    static constexpr std::string_view title = "Corvaline Settings";

    explicit SettingsViewWidget(std::shared_ptr<SettingsView> view, QWidget* parent = nullptr);
    ~SettingsViewWidget() override;

    const std::shared_ptr<SettingsView>& view() const { return view_; }
    // Null until the widget was first shown.
    QWidget* pageWidget() const { return page_; }
    // The sidebar's rows, in page order.
    const std::vector<views::PlainButton*>& sidebarButtons() const { return sidebarButtons_; }
    // The ideal 760 points wide, and at least 600 high: as high as General and About need.
    QSize sizeHint() const override;

    // Draws what changed now (normally one turn after a change).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    // A new application palette (light or dark appearance) restyles the sidebar and the page
    // where they stand.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void paintBackgrounds();

    std::shared_ptr<SettingsView> view_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;
    bool appeared_ = false;
    std::optional<std::pair<SettingsTab, SettingsSupportMode>> shownPage_;

    QWidget* sidebarColumn_ = nullptr;
    QWidget* divider_ = nullptr;
    QVBoxLayout* sidebar_ = nullptr;
    std::vector<views::PlainButton*> sidebarButtons_;
    QVBoxLayout* detail_ = nullptr;
    QWidget* page_ = nullptr;
    mutable std::optional<QSize> preferredSize_;
};

}  // namespace corvaline
