// Values other applications answer through the accessibility interface (texts, counts,
// ranges, URLs, frames, attributed runs, children), as the live reader takes them in. The
// input is a fixture, so the values are whatever the fuzzer writes there; every read of every
// element, with ordinary and extreme ranges, answers a value or none and nothing else.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>

#include "Accessibility/LiveAXReader.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

using namespace corvaline;

namespace {

constexpr float timeout = 0.25f;
constexpr int64_t huge = std::numeric_limits<int64_t>::max();
constexpr int64_t tiny = std::numeric_limits<int64_t>::min();

const ax::Range ranges[] = {{0, 0}, {0, 5}, {3, 1}, {-1, 2}, {2, -1}, {huge, 1}, {0, huge}, {tiny, huge}};
const char* const stringAttributes[] = {"AXValue", "AXRole", "AXSubrole", "AXTitle", "AXDescription",
                                        "AXSelectedText", "AXURL", "AXDOMIdentifier", "AXPlaceholderValue"};
const char* const integerAttributes[] = {"AXNumberOfCharacters", "AXInsertionPointLineNumber", "AXValue"};
const char* const rangeAttributes[] = {"AXSelectedTextRange", "AXVisibleCharacterRange"};

void readEverything(const LiveAXReader& reader, const ax::Element& element) {
    for (const char* attribute : stringAttributes) {
        (void)reader.stringAttribute(attribute, element, timeout);
        (void)reader.stringAttributeResult(attribute, element, timeout);
        (void)reader.stringListAttribute(attribute, element, timeout);
        (void)reader.boolAttribute(attribute, element, timeout);
    }
    for (const char* attribute : integerAttributes) {
        (void)reader.intAttribute(attribute, element, timeout);
        (void)reader.intAttributeResult(attribute, element, timeout);
    }
    for (const char* attribute : rangeAttributes) (void)reader.textRangeAttribute(attribute, element, timeout);
    (void)reader.textMarkerRangeAttribute("AXSelectedTextMarkerRange", element, timeout);
    (void)reader.elementAttribute("AXFocusedUIElement", element, timeout);
    (void)reader.isAttributeSettable("AXValue", element, timeout);
    (void)reader.frame(element, timeout);
    (void)reader.selectedTextMarkerRangeBounds(element, timeout);
    (void)reader.fontDictionary(element, timeout);
    for (int64_t line : {tiny, int64_t{-1}, int64_t{0}, int64_t{1}, huge}) (void)reader.rangeForLine(line, element, timeout);
    for (const ax::Range& range : ranges) {
        (void)reader.boundsForTextRange(range, element, timeout);
        (void)reader.stringForTextRange(range, element, timeout);
        if (auto text = reader.attributedString(range, element, timeout)) (void)text->string();
    }
    (void)reader.childCount(element, timeout);
    (void)reader.childrenResult(element, timeout);
    for (AXIndexRange range : {AXIndexRange{0, 1}, AXIndexRange{-1, 1}, AXIndexRange{1, 0}, AXIndexRange{0, huge}}) {
        (void)reader.children(element, range, timeout);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation(host);
    int32_t processIdentifier = 0;
    try {
        processIdentifier = host->loadApplicationFromJSON(fuzz::text(data, size));
    } catch (const ax::SimulatedFixtureError&) {
        return 0;
    }
    const LiveAXReader reader;
    // Breadth first over what the application answers as its tree, each element once.
    std::vector<ax::Element> queue{ax::Element::application(processIdentifier)};
    std::set<std::string> seen;
    for (size_t next = 0; next < queue.size() && next < 64; ++next) {
        const ax::Element element = queue[next];
        readEverything(reader, element);
        if (auto children = reader.children(element, timeout)) {
            for (const ax::Element& child : *children) {
                auto identity = reader.stableIdentity(child);
                if (!identity || seen.insert(*identity).second) queue.push_back(child);
            }
        }
    }
    return 0;
}
