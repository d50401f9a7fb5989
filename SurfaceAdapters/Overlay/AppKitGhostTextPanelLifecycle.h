#pragma once

// Which ghost-text panel is on screen, and hiding it without hiding a newer one.

#include "Platform/Core/Concurrency/MainThread.h"

#include <functional>
#include <memory>

namespace corvaline {

template <class Panel>
class AppKitGhostTextPanelLifecycle final : public std::enable_shared_from_this<AppKitGhostTextPanelLifecycle<Panel>> {
public:
    using HideAction = std::function<void(Panel&)>;

    static std::shared_ptr<AppKitGhostTextPanelLifecycle> make() {
        return std::shared_ptr<AppKitGhostTextPanelLifecycle>(new AppKitGhostTextPanelLifecycle());
    }

    // The one panel ordered in. Releasing the lifecycle releases it without ordering it out.
    const std::shared_ptr<Panel>& activePanel() const { return activePanel_; }
    void setActivePanel(std::shared_ptr<Panel> panel) { activePanel_ = std::move(panel); }

    // Commits a prepared panel: it goes on screen in front of the active one before that one
    // leaves, so the ghost text never blinks, and becomes the active one.
    void orderInReplacingActivePanel(const std::shared_ptr<Panel>& panel) {
        CORVALINE_ASSERT_MAIN_THREAD();
        const auto previous = activePanel_;
        panel->orderFrontRegardless();
        if (previous && previous != panel) previous->orderOut();
        activePanel_ = panel;
    }

    // A closure that hides the panel active now, and only while it is still the active one:
    // a hide prepared before a later show never hides the newer panel.
    std::function<void()> prepareHide(HideAction hide) {
        CORVALINE_ASSERT_MAIN_THREAD();
        if (!activePanel_) return [] {};
        return [weak = this->weak_from_this(), panel = activePanel_, hide = std::move(hide)] {
            CORVALINE_ASSERT_MAIN_THREAD();
            const auto lifecycle = weak.lock();
            if (!lifecycle || lifecycle->activePanel_ != panel) return;
            hide(*panel);
            lifecycle->activePanel_.reset();
        };
    }

private:
    AppKitGhostTextPanelLifecycle() = default;

    std::shared_ptr<Panel> activePanel_;
};

}  // namespace corvaline
