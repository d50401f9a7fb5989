#pragma once

#include "Platform/Accessibility/AXAnswer.h"
#include "Platform/Accessibility/AXElement.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Accessibility/SimulatedApplication.h"
#include "Platform/Accessibility/SimulatedDocumentEditor.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Core/BoundedLog.h"
#include "Platform/Core/Concurrency/Locked.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::ax {

// A fixture or a test addressed something the host does not hold.
class SimulatedFixtureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SimulatedRequestKind {
    copyValue,
    valueCount,
    copyValues,
    isSettable,
    setValue,
    copyParameterized,
    elementAtPosition,  // recorded with the attribute "AXElementAtPosition"
    actionNames,        // recorded with the attribute "AXActionNames"
};

// One request as the host received it.
struct SimulatedRequest {
    SimulatedRequestKind kind = SimulatedRequestKind::copyValue;
    int32_t processIdentifier = 0;
    std::string elementId{};  // empty when the element was unknown
    uint64_t elementIdentity = 0;
    std::string attribute{};
    float timeoutSeconds = 0;  // the timeout in effect for the request
    ErrorCode answer = success;
    bool operator==(const SimulatedRequest&) const = default;
};

// The accessibility side of the simulated desktop: the running applications, each
// with its tree of elements, the process's accessibility permission, and a record of
// the latest requests. The request functions of this layer forward to the host that made
// the element; application elements and trust checks go to the installed host.
// Thread-safe: every operation takes the host's one lock.
class SimulatedAccessibilityHost final : public std::enable_shared_from_this<SimulatedAccessibilityHost> {
public:
    static std::shared_ptr<SimulatedAccessibilityHost> make();

    // The host of the process; absent until one is installed.
    static std::shared_ptr<SimulatedAccessibilityHost> installed();
    static void install(std::shared_ptr<SimulatedAccessibilityHost> host);

    // Installs a host for a scope (a test) and restores the previous one after it.
    class [[nodiscard]] Installation {
    public:
        explicit Installation(std::shared_ptr<SimulatedAccessibilityHost> host);
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        std::shared_ptr<SimulatedAccessibilityHost> previous_;
    };

    // --- Applications ---

    // Starts an application whose tree is the given root (its application element).
    // Throws SimulatedFixtureError when the process identifier is taken.
    void launch(SimulatedApplication application, SimulatedElement root);
    // Adds an element below `parentId`, after its existing children; returns its id
    // (made up from its identity when empty).
    std::string addElement(int32_t processIdentifier, std::string_view parentId, SimulatedElement element);
    // Loads an application and its tree from a fixture (format in the fixtures'
    // README), a path; returns its process identifier. Throws SimulatedFixtureError.
    int32_t loadApplication(const std::string& fixture);
    int32_t loadApplicationFromJSON(std::string_view json);
    // Ends an application: every element of it becomes invalid.
    void terminate(int32_t processIdentifier);

    std::optional<SimulatedApplication> application(int32_t processIdentifier) const;
    std::vector<SimulatedApplication> applications() const;

    // --- Elements, for tests; none of these counts as a request ---

    // A new reference to a named element. Throws SimulatedFixtureError when unknown.
    Element element(int32_t processIdentifier, std::string_view id) const;
    Element applicationElement(int32_t processIdentifier) const;
    // Changes a named element under the host's lock.
    void modifyElement(int32_t processIdentifier, std::string_view id,
                       const std::function<void(SimulatedElement&)>& change);
    // Calls `change` with every element of a running application, in tree order, under the
    // host's lock; nothing when the application is not running.
    void modifyElements(int32_t processIdentifier, const std::function<void(SimulatedElement&)>& change);
    // The same walk for a reader that changes nothing: the application's shown texts are not
    // brought up to date and its change count stays.
    void visitElements(int32_t processIdentifier, const std::function<void(const SimulatedElement&)>& visit) const;
    // A number that moves whenever the application's elements may have changed through this host
    // (a set request, modifyElement(s), setAttribute, a launch, ...); 0 for one not running. A
    // reader that draws the tree keeps it, to skip a walk that would find what it found before.
    uint64_t changeCount(int32_t processIdentifier) const;
    void setAttribute(int32_t processIdentifier, std::string_view id, std::string attribute, Answer answer);
    void setFault(int32_t processIdentifier, std::string_view id, std::string attribute, SimulatedFault fault);
    // The stored answer of an attribute, as a set left it.
    std::optional<Answer> storedAttribute(int32_t processIdentifier, std::string_view id,
                                          std::string_view attribute) const;

    // --- The platform around the trees ---

    void setProcessTrusted(bool trusted);  // untrusted: every request answers apiDisabled
    int64_t trustChecks() const;
    int64_t promptsShown() const;
    void setDefaultMessagingTimeout(float seconds);  // 6 s unless set
    void setRefusesValueBoxing(bool refuses);
    // How document editors measure their lines (the desktop's fonts); without it every character
    // is 7 points wide.
    void setTextMeasure(SimulatedTextMeasure measure);
    // Whether live fields lay their text out with that measure, in their own fonts, instead of at
    // their fixed advance: fields shown to a person, who reads them in a font. Applies to the
    // trees loaded later too.
    void setFieldsMeasureText(bool measure);
    // What every request costs its caller on the real clock, as a request that crosses into the
    // target application does: a busy wait after the answer, outside the host's lock, so virtual
    // time does not move. None unless set.
    void setRequestCostNanoseconds(uint64_t nanoseconds);

    // --- Accounting ---

    // The latest requests answered, oldest first: at most `requestLogCapacity` of them, so that
    // a desktop that runs for hours keeps no more than a test reads between two clears.
    static constexpr size_t requestLogCapacity = 16384;
    std::vector<SimulatedRequest> requests() const;
    size_t requestCount(std::string_view attribute) const;
    size_t requestCount(std::string_view elementId, std::string_view attribute) const;
    void clearRequests();

    // --- Where the request functions arrive ---

    struct Request {
        SimulatedRequestKind kind = SimulatedRequestKind::copyValue;
        std::string_view attribute{};
        int64_t index = 0;             // copyValues
        int64_t maxValues = 0;         // copyValues
        const Value* value = nullptr;  // setValue: the value; copyParameterized: the parameter
        Point point{};                 // elementAtPosition
    };
    struct Response {
        Answer answer{};
        int64_t count = 0;      // valueCount
        bool settable = false;  // isSettable
    };
    // Answers through the host that made the element; an element whose host is gone
    // answers invalidElement.
    static Response respondTo(const Element& element, const Request& request);
    static ErrorCode setMessagingTimeout(const Element& element, float seconds);
    // success while the element exists, else invalidElement; not a request.
    static ErrorCode validity(const Element& element);
    bool checkTrust(const Dictionary& options);
    bool refusesValueBoxing() const;

private:
    struct ApplicationState {
        SimulatedApplication application;
        uint64_t root = 0;
        std::map<uint64_t, SimulatedElement> elements;
        std::map<std::string, uint64_t, std::less<>> ids;
        bool hasRevealedElements = false;  // some element waits for the root's attribute
        uint64_t changeCount = 0;
    };

    struct State {
        std::map<int32_t, ApplicationState> applications{};
        std::set<uint64_t> identities{};
        uint64_t nextIdentity = 0x1000;
        bool trusted = true;
        int64_t trustChecks = 0;
        int64_t promptsShown = 0;
        float defaultTimeout = 6.0f;
        bool refusesValueBoxing = false;
        SimulatedTextMeasure textMeasure{};
        bool fieldsMeasureText = false;
        BoundedLog<SimulatedRequest> requests{requestLogCapacity};
        uint64_t changes = 0;  // host-wide, so that a relaunched process never repeats a count
        // Each document editor's wrapped paragraphs, by process and editor, for the measure above.
        std::map<std::pair<int32_t, uint64_t>, SimulatedDocumentWraps> documentWraps{};
    };

    SimulatedAccessibilityHost() = default;

    Element makeElement(int32_t processIdentifier, uint64_t identity) const;
    // The helpers named ...Locked run inside `state_.withLock`, on the state it hands them.
    static uint64_t claimIdentity(State& state, uint64_t requested);
    static void changedLocked(State& state, ApplicationState& application);
    static ApplicationState& applicationLocked(State& state, int32_t processIdentifier);
    static SimulatedElement& elementLocked(State& state, int32_t processIdentifier, std::string_view id);
    static const SimulatedElement& elementLocked(const State& state, int32_t processIdentifier, std::string_view id);
    static std::string insertLocked(State& state, ApplicationState& application, std::optional<uint64_t> parent,
                                    SimulatedElement element);
    // Brings what the application's pages show of their live fields up to date with the fields'
    // text and selection: the text leaves that show a field's text, and the structure of document
    // editors.
    void syncShownTextLocked(State& state, ApplicationState& application) const;
    void removeLocked(ApplicationState& application, uint64_t identity) const;
    Answer readLocked(ApplicationState& application, SimulatedElement& element, std::string_view attribute);
    Response respond(const Element& element, const Request& request);
    Response respondUncharged(const Element& element, const Request& request);
    ErrorCode validityOf(const Element& element) const;
    bool isDarkLocked(const ApplicationState& application, uint64_t identity) const;
    Response respondLocked(ApplicationState& application, SimulatedElement& element, const Request& request);
    Value reissued(Value value) const;
    std::optional<uint64_t> elementAtLocked(const ApplicationState& application, uint64_t identity, Point point) const;
    std::optional<Answer> textMarkerAnswerLocked(const ApplicationState& application, const SimulatedElement& element,
                                                 std::string_view attribute, const Value& parameter) const;

    Locked<State> state_;
    std::atomic<uint64_t> requestCostNanoseconds_{0};
};

}  // namespace corvaline::ax
