#include "Apps/Slack/Support/SlackDOMClasses.h"

namespace corvaline {

std::vector<std::string> SlackDOMClasses::classes(const AXUIElement& element, const Reader& reader) {
    return reader.stringListAttribute("AXDOMClassList", element, readTimeout).value_or(std::vector<std::string>{});
}

bool SlackDOMClasses::hasClass(const AXUIElement& element, std::string_view name, const Reader& reader) {
    return contains(classes(element, reader), name);
}

}  // namespace corvaline
