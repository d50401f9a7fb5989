#pragma once

// The toolkit windows that show alerts while they wait for an answer. Alerts are modal: a
// click on one of a window's buttons answers the oldest alert still waiting, which is the one
// in front. Without a widget application nothing is shown. Main thread.

#include <memory>
#include <vector>

#include "Platform/Desktop/Alerts.h"

class QWidget;

namespace corvaline::desktop {

// Shows `alert` until the returned hold is dropped; null without a widget application.
std::shared_ptr<void> showAlertWindow(const Alert& alert);
// The windows shown now, oldest first (tests grab their images).
std::vector<QWidget*> shownAlertWindows();

}  // namespace corvaline::desktop
