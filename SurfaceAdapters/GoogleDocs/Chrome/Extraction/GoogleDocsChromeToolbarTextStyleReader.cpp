#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyleReader.h"

#include "Platform/Desktop/Font.h"

namespace corvaline {

bool GoogleDocsChromeToolbarTextStyleReader::fontIsAvailable(std::string_view fontName, double pointSize) {
    return desktop::Font::named(fontName, pointSize).has_value();
}

}  // namespace corvaline
