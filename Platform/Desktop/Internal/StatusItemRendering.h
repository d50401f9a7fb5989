#pragma once

// The status item's image as the toolkit draws it, for the tray and for the world's menu-bar
// strip alike: its shapes drawn as vectors at the size and pixel ratio asked for.

#include "Platform/Desktop/StatusItem.h"
#include "Platform/Desktop/StatusItemToolkit.h"

class QPainter;
class QRectF;

namespace corvaline::desktop {

// The image fitted into `target` in the bar's ink: black, or the bar's text colour for a template.
void paintStatusItemImage(QPainter& painter, const StatusItemImage& image, const QRectF& target);

}  // namespace corvaline::desktop
