#pragma once

#include "Apps/WhatsApp/Extraction/WhatsAppNativeMacSurfaceAdapter.h"

#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include <string>

namespace corvaline::testing {

// A WhatsApp window on the simulated desktop; the chat's message table is "table".
class WhatsAppSurfaceTest : public NativeChatSurfaceTest {
public:
    WhatsAppSurfaceTest() : NativeChatSurfaceTest("WhatsApp") {}

    // Rows holding one bubble each, appended to the table after its existing rows.
    void addBubbleRows(int first, int last) {
        for (int index = first; index <= last; ++index) {
            const auto row = add("table", Node{.id = "row-" + std::to_string(index), .role = "AXRow"});
            add(row, Node{.id = "bubble-" + std::to_string(index),
                          .identifier = "WAMessageBubbleTableViewCell",
                          .description = "Message " + std::to_string(index)});
        }
    }

    // Requests made of anything inside the message table.
    size_t requestsBelowTable() const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            const auto& id = request.elementId;
            if (id.starts_with("row-") || id.starts_with("cell-") || id.starts_with("bubble-")) ++count;
        }
        return count;
    }

    WhatsAppNativeMacSurfaceAdapter adapter;
};

}  // namespace corvaline::testing
