#pragma once

// One desk of the keystroke road's benchmarks: the app in front, the road running, the scripted
// engine behind the application's model selection. In a source of its own
// (KeystrokeRoadDesk.cpp), so that the benchmarks' own compile holds only the timing.

#include "Tests/EndToEnd/KeystrokeRoadStack.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::keystroke_road {

// What the desk's field holds once the opening words are typed.
inline const std::string kDraft = "Thanks for the upd";

class KeystrokeRoadDesk final {
public:
    KeystrokeRoadDesk();
    ~KeystrokeRoadDesk();
    KeystrokeRoadDesk(const KeystrokeRoadDesk&) = delete;
    KeystrokeRoadDesk& operator=(const KeystrokeRoadDesk&) = delete;

    KeystrokeRoadStack& stack();
    // The accessibility requests the simulated host answered since they were last cleared.
    size_t requests() const;
    void clearRequests();

    // The tap thread and the main executor until both are idle, with the timers of the next
    // 300 ms of virtual time.
    bool settle();
    bool press(uint16_t keyCode, uint64_t flags, std::u16string_view characters);

    // How long the input system took to hand a key's two events over.
    struct Delivery {
        std::chrono::steady_clock::duration down;
        std::chrono::steady_clock::duration up;
        std::chrono::steady_clock::duration both() const { return down + up; }
    };
    // A press, answering its delivery.
    std::optional<Delivery> timedPress(uint16_t keyCode, uint64_t flags, std::u16string_view characters);

    std::string field() const;
    std::string ghostText() const;

    // An empty field, the opening words typed and the scripted answer on screen.
    bool suggest();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace corvaline::keystroke_road
