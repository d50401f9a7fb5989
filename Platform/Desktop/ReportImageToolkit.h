#pragma once

// The toolkit's side of a ReportImage, for the thin widgets that draw a screenshot's thumbnail
// and for tests that make images of their own (both are toolkit code).

class QImage;

namespace corvaline::desktop {

class ReportImage;

QImage toolkitImage(const ReportImage& image);
ReportImage reportImage(const QImage& image);

}  // namespace corvaline::desktop
