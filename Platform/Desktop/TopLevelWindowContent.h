#pragma once

// The toolkit's side of a TopLevelWindow, for the thin widgets of the application's views
// (which are toolkit code): the content a window shows, and the toolkit window itself for
// tests that grab its image. Null everywhere without a widget application.

class QWidget;

namespace corvaline::desktop {

class TopLevelWindow;

// The window takes `content` and fills its content area with it; the previous content goes.
void setContentWidget(TopLevelWindow& window, QWidget* content);
QWidget* contentWidget(const TopLevelWindow& window);
QWidget* toolkitWindow(const TopLevelWindow& window);

}  // namespace corvaline::desktop
