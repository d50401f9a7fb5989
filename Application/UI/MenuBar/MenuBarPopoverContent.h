#pragma once

// The popover's content: the menu-bar view as the toolkit's widget draws it. Declared apart from
// the widget, so that the status item controller puts the view in its popover without the
// toolkit's headers; defined with the widget (MenuBarViewWidget.cpp).

namespace corvaline {

class MenuBarViewWidget;
struct MenuBarView;

namespace desktop {
class Popover;
}  // namespace desktop

// The widget the popover shows, if it shows one.
MenuBarViewWidget* menuBarPopoverContent(const desktop::Popover& popover);
// Shows `view` in a new widget, sized to fit it: no narrower than the popover's least width.
void setMenuBarPopoverContent(desktop::Popover& popover, MenuBarView view);

}  // namespace corvaline
