#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptScopeResolver.h"

namespace corvaline {

std::optional<std::vector<std::string>> CodexTranscriptScopeResolver::readDOMClasses(const AXUIElement& element,
                                                                                     const Reader& reader) {
    std::vector<std::string> classes;
    if (const auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) {
        for (const auto& entry : *list) appendSplit(entry, classes);
        return classes;
    }
    const auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout);
    if (!single) return std::nullopt;
    appendSplit(*single, classes);
    return classes;
}

std::vector<std::string> CodexTranscriptScopeResolver::domClasses(const AXUIElement& element, const Reader& reader) {
    return readDOMClasses(element, reader).value_or(std::vector<std::string>{});
}

std::optional<CodexTranscriptScope> CodexTranscriptScopeResolver::resolve(const AXUIElement& composer,
                                                                          const AXUIElement& boundary,
                                                                          const Reader& reader) {
    AXUIElement current = composer;
    for (int step = 0; step < maxParents; ++step) {
        if (isCurrentTaskCancelled()) return std::nullopt;
        const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
        if (!parent) return std::nullopt;
        const auto classes = domClasses(*parent, reader);
        if (std::find(classes.begin(), classes.end(), threadContainerClass) != classes.end()) {
            return scope(*parent, current, reader);
        }
        if (reader.elementsEqual(*parent, boundary)) return std::nullopt;
        current = *parent;
    }
    return std::nullopt;
}

std::optional<CodexTranscriptScope> CodexTranscriptScopeResolver::scope(const AXUIElement& threadContainer,
                                                                        const AXUIElement& composerBranch,
                                                                        const Reader& reader) {
    if (isCurrentTaskCancelled()) return std::nullopt;
    const auto children = reader.children(threadContainer, readTimeout);
    if (!children || children->size() != 2) return std::nullopt;
    const bool first = reader.elementsEqual((*children)[0], composerBranch);
    const bool second = reader.elementsEqual((*children)[1], composerBranch);
    if (first == second) return std::nullopt;
    return CodexTranscriptScope{.threadContainer = threadContainer,
                                .transcriptRoot = (*children)[first ? 1 : 0],
                                .composerBranch = composerBranch};
}

void CodexTranscriptScopeResolver::appendSplit(std::string_view text, std::vector<std::string>& into) {
    for (auto& piece : DOMClassText::splitAtWhiteSpace(text)) into.push_back(std::move(piece));
}

}  // namespace corvaline
