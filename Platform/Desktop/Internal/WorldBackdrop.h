#pragma once

// What the simulated world's windows show beneath a rectangle of the screen, drawn from the
// windows themselves. A floating window that is not opaque (the ghost text) paints it under its
// own content: a display without a compositing window manager cannot show through a window, and
// grabbing the screen would catch the floating window itself.

#include <QtCore/QRect>
#include <QtGui/QPixmap>

#include <optional>

namespace corvaline::desktop {

// Display coordinates; absent where no world window lies under the rectangle's centre.
std::optional<QPixmap> worldBackdrop(const QRect& onScreen);

// For the world's windows after they drew something new: every shown panel takes its backdrop
// again, so that none keeps showing what lay under it before (a caret that moved, a page left).
void refreshWorldBackdrops();

}  // namespace corvaline::desktop
