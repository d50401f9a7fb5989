#pragma once

// The toolkit's side of a StatusItemImage, for the thin widgets that show a status item's symbol
// in rows of their own and for tests that check the pixels drawn (both are toolkit code).

class QColor;
class QIcon;
class QPainter;
class QRectF;

namespace corvaline::desktop {

struct StatusItemImage;

// The image's shapes in `ink`, fitted into `target` (keeping its proportions, centred) and drawn
// as vectors at the painter's pixel ratio, so that edges on whole points stay crisp.
void paintStatusItemImage(QPainter& painter, const StatusItemImage& image, const QRectF& target, const QColor& ink);
// An icon that draws the image afresh at every size and pixel ratio the tray asks for.
QIcon statusItemIcon(const StatusItemImage& image);

}  // namespace corvaline::desktop
