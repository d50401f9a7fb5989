#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceLeasePolicy.h"

#include <cstddef>
#include <utility>

namespace corvaline {

namespace {

using Policy = TeamsNativeMacSurfaceLeasePolicy;

bool related(const AXUIElement& current, const AXUIElement& target, const Policy::Reader& reader) {
    return reader.elementsEqual(current, target) || Policy::isAncestor(current, target, reader) ||
           Policy::isAncestor(target, current, reader);
}

bool chainConfirms(const AXUIElement& start, const AXUIElement& target, const Policy::Reader& reader) {
    AXUIElement current = start;
    for (int step = 1;; ++step) {
        if (related(current, target, reader)) return true;
        if (Policy::focusedChildRouteConfirms(current, target, reader, step)) return true;
        if (step >= Policy::focusChainLimit) return false;
        const auto next = reader.elementAttribute("AXFocusedUIElement", current, Policy::readTimeout);
        if (!next) return false;
        current = *next;
    }
}

}  // namespace

std::optional<TeamsNativeMacSurfaceSemanticIdentity> TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(
    const Candidate& candidate) {
    const auto role = text::trimmingWhiteSpaceAndNewlines(candidate.role);
    if (role.empty()) return std::nullopt;
    using Key = TeamsNativeMacSurfaceSemanticIdentity::StableKey;
    auto key = Key::focusedRoleOnly();
    if (auto nodeID = normalized(candidate.chromeAXNodeID)) {
        key = Key::chromeAXNodeID(std::move(*nodeID));
    } else if (auto domIdentifier = normalized(candidate.domIdentifier)) {
        key = Key::domIdentifier(std::move(*domIdentifier));
    } else if (auto placeholder = normalized(candidate.placeholder)) {
        key = Key::placeholder(std::move(*placeholder));
    }
    return TeamsNativeMacSurfaceSemanticIdentity{.role = std::string(role), .stableKey = std::move(key)};
}

bool TeamsNativeMacSurfaceLeasePolicy::focusedRouteConfirms(const AXUIElement& root, const AXUIElement& target,
                                                            const Reader& reader) {
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", root, readTimeout)) {
        if (chainConfirms(*focused, target, reader)) return true;
    }
    const auto window = reader.elementAttribute("AXFocusedWindow", root, readTimeout);
    if (!window) return false;
    const auto focused = reader.elementAttribute("AXFocusedUIElement", *window, readTimeout);
    return focused && chainConfirms(*focused, target, reader);
}

bool TeamsNativeMacSurfaceLeasePolicy::focusedChildRouteConfirms(const AXUIElement& element,
                                                                 const AXUIElement& target, const Reader& reader,
                                                                 int depth) {
    if (focusedChildWalk.tooDeep(depth)) return false;
    const auto children = reader.children(element, readTimeout);
    if (!children || children->empty()) return false;
    const size_t count = focusedChildWalk.taken(children->size());
    for (size_t position = 0; position < count; ++position) {
        const auto& child = (*children)[position];
        if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
        AXUIElement current = child;
        for (int step = depth;; ++step) {
            if (related(current, target, reader)) return true;
            if (focusedChildRouteConfirms(current, target, reader, step + 1)) return true;
            if (step >= focusedChildWalk.depthLimit) break;
            const auto next = reader.elementAttribute("AXFocusedUIElement", current, readTimeout);
            if (!next) break;
            current = *next;
        }
    }
    return false;
}

bool TeamsNativeMacSurfaceLeasePolicy::isAncestor(const AXUIElement& ancestor, const AXUIElement& element,
                                                  const Reader& reader) {
    AXUIElement current = element;
    for (int step = 0; step < ancestorStepLimit; ++step) {
        const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
        if (!parent) return false;
        if (reader.elementsEqual(*parent, ancestor)) return true;
        current = *parent;
    }
    return false;
}

TeamsNativeMacSurfaceSemanticIdentity::StableKey TeamsNativeMacSurfaceSemanticIdentity::StableKey::chromeAXNodeID(
    std::string id) {
    return {ChromeAXNodeID{std::move(id)}};
}

TeamsNativeMacSurfaceSemanticIdentity::StableKey TeamsNativeMacSurfaceSemanticIdentity::StableKey::domIdentifier(
    std::string id) {
    return {DomIdentifier{std::move(id)}};
}

TeamsNativeMacSurfaceSemanticIdentity::StableKey TeamsNativeMacSurfaceSemanticIdentity::StableKey::placeholder(
    std::string text) {
    return {Placeholder{std::move(text)}};
}

TeamsNativeMacSurfaceSemanticIdentity::StableKey TeamsNativeMacSurfaceSemanticIdentity::StableKey::focusedRoleOnly() {
    return {FocusedRoleOnly{}};
}

template class CaseVariant<
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::ChromeAXNodeID,
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::DomIdentifier,
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::Placeholder,
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::FocusedRoleOnly>;

}  // namespace corvaline
