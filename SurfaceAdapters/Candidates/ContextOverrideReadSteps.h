#pragma once

// The part of an app's read steps that is the same wherever a product read also reads a context
// around the field (a conversation, a chat pane, a transcript): every read takes an override that
// stands for the context, which is then not read. Suggestion-only reads pass "not read"; product
// reads pass none, so the context is read from the root. An app's steps derive from it.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <optional>

namespace corvaline {

template <class Evidence>
struct ContextOverrideReadSteps {
    using ContextEvidence = Evidence;
    using Scope = std::optional<ContextEvidence>;
    using Reader = AXReading<AXUIElement>;

    static ContextEvidence notReadContext() { return ContextEvidence::notRead(); }
    static Scope surfaceRead() { return notReadContext(); }
    static Scope productRead() { return std::nullopt; }
};

}  // namespace corvaline
