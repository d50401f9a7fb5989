#pragma once

#include "Platform/Accessibility/AXAnswer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::ax {

// A scripted misbehaviour of every request that names one attribute of one element.
struct SimulatedFault {
    std::optional<ErrorCode> error{};  // the request answers this code
    // How long the host takes to answer. A request whose timeout is shorter answers
    // cannotComplete at once: nothing waits for real.
    double responseSeconds = 0;
    bool operator==(const SimulatedFault&) const = default;
};

// One scripted answer to a set of an attribute; sets past the script behave normally.
struct SimulatedSetAnswer {
    ErrorCode error = success;
    bool applies = true;  // whether the value is stored, whatever the code says
    bool operator==(const SimulatedSetAnswer&) const = default;
};

// A parameterized attribute's answer for one parameter, or for any parameter when
// `parameter` is absent. The first matching entry answers.
struct SimulatedParameterizedAnswer {
    std::optional<Value> parameter{};
    Answer answer{};
    bool operator==(const SimulatedParameterizedAnswer&) const = default;
};

// One position of a host's text: a marker, the element that owns the text from it to the next
// marker, and that text. A list of them on an element (a web area) answers its text-marker
// reads; the last entry may be the end of the text, with no owner and no text.
struct SimulatedTextMarkerPosition {
    std::string marker{};
    std::string ownerId{};
    std::string text{};
    bool operator==(const SimulatedTextMarkerPosition&) const = default;
};

// What an application does when a person presses one of its elements (a button that opens a
// popup): the application element's attributes it sets, then the live field it focuses.
struct SimulatedPress {
    std::map<std::string, Answer, std::less<>> sets{};
    std::optional<std::string> focuses{};
    bool operator==(const SimulatedPress&) const = default;
};

struct SimulatedElement;

// Live behaviour of an element (an editable text field, a host that reveals its tree
// when asked): consulted before the stored attributes, answering absent to fall back
// to them. It runs under the host's lock and must not call back into the host.
class SimulatedElementBehaviour {
public:
    virtual ~SimulatedElementBehaviour() = default;
    virtual std::optional<Answer> read(SimulatedElement& element, std::string_view attribute);
    virtual std::optional<Answer> readParameterized(SimulatedElement& element, std::string_view attribute,
                                                    const Value& parameter);
    virtual std::optional<ErrorCode> set(SimulatedElement& element, std::string_view attribute, const Value& value);
};

// One element of a simulated application's tree. "AXChildren" and "AXParent" are
// answered from the tree itself unless an attribute of that name is stored, which
// then answers instead (a host that lies about its children).
struct SimulatedElement {
    uint64_t identity = 0;
    std::string id{};  // the fixture's name for the element
    std::map<std::string, Answer, std::less<>> attributes{};
    std::set<std::string, std::less<>> settable{};
    std::map<std::string, std::vector<SimulatedParameterizedAnswer>, std::less<>> parameterized{};
    std::map<std::string, SimulatedFault, std::less<>> faults{};
    std::map<std::string, std::deque<SimulatedSetAnswer>, std::less<>> scriptedSets{};
    // Answers to the next reads of an attribute, in turn, before its live or stored answer: a
    // value that changes between two reads of one caller (a window title after its first read).
    std::map<std::string, std::deque<Answer>, std::less<>> answersInTurn{};
    // After this many requests the element no longer exists: every later request
    // answers invalidElement.
    std::optional<int64_t> invalidAfterRequests{};
    // A host that builds this part of its tree only for assistive clients: the element
    // and everything below it exist only while the application element's boolean
    // attribute of this name ("AXEnhancedUserInterface") reads true.
    std::optional<std::string> revealedBy{};
    // The action names the element answers; none when empty.
    std::vector<std::string> actionNames{};
    // The text positions behind "AXStringForTextMarkerRange", "AXPreviousTextMarkerForTextMarker",
    // "AXUIElementForTextMarker" and "AXTextMarkerRangeForUIElement", unless those are scripted.
    std::vector<SimulatedTextMarkerPosition> textMarkers{};
    std::optional<SimulatedPress> pressed{};
    int64_t requestsAnswered = 0;
    bool invalid = false;
    std::vector<uint64_t> children{};
    std::optional<uint64_t> parent{};
    std::shared_ptr<SimulatedElementBehaviour> behaviour{};
};

}  // namespace corvaline::ax
