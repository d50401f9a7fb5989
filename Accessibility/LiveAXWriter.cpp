#include "Accessibility/LiveAXWriter.h"

#include "Platform/Accessibility/AXRequests.h"

#include <string>

namespace corvaline {

AXTextWriteResult LiveAXWriter::setSelectedText(std::string_view text, const Element& element, float timeout) const {
    static_cast<void>(ax::setMessagingTimeout(element, timeout));
    return AXTextWriteResult::fromAXError(
        ax::setAttributeValue(element, "AXSelectedText", ax::Value::string(std::string(text))));
}

}  // namespace corvaline
