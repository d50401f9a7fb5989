// The popover's content: the menu-bar view as the toolkit's widget draws it.

#include "Application/UI/MenuBar/MenuBarStatusItemController.h"

#include "Application/UI/MenuBar/MenuBarView.h"
#include "Application/UI/MenuBar/MenuBarViewWidget.h"
#include "Platform/Desktop/Popover.h"

#include <algorithm>
#include <utility>

namespace corvaline {

MenuBarViewWidget* MenuBarStatusItemController::popoverContent() const {
    return dynamic_cast<MenuBarViewWidget*>(popover_->content());
}

void MenuBarStatusItemController::setPopoverContent(MenuBarView view) {
    auto* content = new MenuBarViewWidget(std::move(view));
    const QSize fitting = content->sizeHint();
    popover_->setContent(content);
    popover_->setContentSize({std::max(double(fitting.width()), desktop::Popover::minimumWidth),
                              std::max(double(fitting.height()), 1.0)});
}

}  // namespace corvaline
