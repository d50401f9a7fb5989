#pragma once

// The status item's image as the toolkit draws it, for the tray and for the world's menu-bar
// strip alike.

#include "Platform/Desktop/StatusItem.h"

#include <QtGui/QPixmap>

namespace corvaline::desktop {

QPixmap renderStatusItemImage(const StatusItemImage& image);

}  // namespace corvaline::desktop
