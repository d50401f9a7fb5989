#include "Apps/Gmail/Extraction/GmailComposerStructureExtractor.h"

#include "Apps/Gmail/Extraction/GmailScopedStructureSearch.h"

#include <functional>
#include <vector>

namespace corvaline {

using Extractor = GmailComposerStructureExtractor;

namespace {

using Reader = Extractor::Reader;
using Completion = GmailScopedStructureSearch::TraversalCompletion;
using SearchResult = GmailScopedStructureSearch::Result;

bool containsAll(const std::set<std::string>& classes, const std::set<std::string>& required) {
    for (const auto& domClass : required) {
        if (!classes.count(domClass)) return false;
    }
    return true;
}

struct SemanticEvidence {
    std::vector<AXUIElement> responseSubjectHeadings{};
    std::vector<AXUIElement> standaloneSubjectFields{};
    std::vector<AXUIElement> responseControls{};

    void merge(const SemanticEvidence& other) {
        responseSubjectHeadings.insert(responseSubjectHeadings.end(), other.responseSubjectHeadings.begin(),
                                       other.responseSubjectHeadings.end());
        standaloneSubjectFields.insert(standaloneSubjectFields.end(), other.standaloneSubjectFields.begin(),
                                       other.standaloneSubjectFields.end());
        responseControls.insert(responseControls.end(), other.responseControls.begin(), other.responseControls.end());
    }
    bool isAmbiguous() const {
        if (responseSubjectHeadings.size() > 1 || standaloneSubjectFields.size() > 1 || responseControls.size() > 1) {
            return true;
        }
        return !standaloneSubjectFields.empty() && (!responseSubjectHeadings.empty() || !responseControls.empty());
    }
};

struct SemanticScopeRead {
    SemanticEvidence localEvidence{};
    Completion localCompletion = Completion::readFailed;
    bool reachedComposerContainer = false;
    SearchResult responseSubject{SearchResult::ReadFailed{}};
};

struct LevelRead {
    SemanticEvidence evidence{};
    Completion completion = Completion::complete;
};

SearchResult nearestUniqueResult(const std::vector<AXUIElement>& headings) {
    if (headings.empty()) return {SearchResult::NotFound{}};
    if (headings.size() > 1) return {SearchResult::Ambiguous{}};
    return {SearchResult::Found{headings.front()}};
}

LevelRead readLevel(const AXUIElement& parent, const AXUIElement& child, int64_t& visitedNodeCount,
                    const Reader& reader) {
    const auto children = reader.children(parent, Extractor::readTimeout);
    if (!children) return {.completion = Completion::readFailed};
    if (children->size() > Extractor::childrenPerNode) return {.completion = Completion::truncated};
    bool containsChild = false;
    for (const auto& item : *children) containsChild = containsChild || reader.elementsEqual(item, child);
    if (!containsChild) return {.completion = Completion::readFailed};
    LevelRead level;
    const std::function<GmailScopedStructureSearch::TraversalDirective(const AXUIElement&)> visit =
        [&](const AXUIElement& node) {
            const auto role = reader.stringAttribute("AXRole", node, Extractor::readTimeout).value_or("");
            if (role == "AXHeading" || role == "AXTextField" || role == "AXPopUpButton") {
                const auto classes = GmailScopedStructureSearch::domClasses(node, reader);
                if (role == "AXHeading" && classes.count("hP")) {
                    level.evidence.responseSubjectHeadings.push_back(node);
                } else if (role == "AXTextField" && classes.count("aoT")) {
                    level.evidence.standaloneSubjectFields.push_back(node);
                } else if (role == "AXPopUpButton" && containsAll(classes, Extractor::responseControlClasses())) {
                    level.evidence.responseControls.push_back(node);
                }
            }
            return GmailScopedStructureSearch::TraversalDirective::descend;
        };
    for (const auto& item : *children) {
        if (reader.elementsEqual(item, child)) continue;
        const auto outcome = GmailScopedStructureSearch::traverseSubtree(
            item, reader, 0, Extractor::subtreeDepth, Extractor::nodeBudget, visitedNodeCount, visit);
        if (outcome == Completion::readFailed) {
            level.completion = Completion::readFailed;
            return level;
        }
        if (outcome == Completion::truncated) level.completion = Completion::truncated;
    }
    return level;
}

SemanticScopeRead semanticScopeRead(const AXUIElement& body, const AXUIElement& webArea, const Reader& reader) {
    using Scope = SemanticScopeRead;
    using Result = SearchResult;
    AXUIElement current = body;
    SemanticEvidence evidence;
    bool reached = false;
    int64_t visited = 0;
    for (int step = 0; step < Extractor::parentSteps; ++step) {
        const auto parent = reader.elementAttribute("AXParent", current, Extractor::readTimeout);
        if (!parent) return Scope{evidence, Completion::readFailed, reached, Result{Result::ReadFailed{}}};
        const auto level = readLevel(*parent, current, visited, reader);
        const auto role = reader.stringAttribute("AXRole", *parent, Extractor::readTimeout).value_or("");
        const bool isContainer = role == "AXGroup" && GmailScopedStructureSearch::hasClass("aoI", *parent, reader);
        const bool isBoundary = role == "AXWebArea" || reader.elementsEqual(*parent, webArea);
        const Result levelSubject =
            level.completion == Completion::readFailed ? Result{Result::ReadFailed{}} : Result{Result::Truncated{}};
        if (!reached) {
            if (level.completion != Completion::complete) {
                return Scope{evidence, level.completion, false, levelSubject};
            }
            evidence.merge(level.evidence);
            if (isContainer) {
                if (evidence.isAmbiguous()) {
                    return Scope{evidence, Completion::complete, true, Result{Result::Ambiguous{}}};
                }
                if (!evidence.standaloneSubjectFields.empty()) {
                    return Scope{evidence, Completion::complete, true,
                                 nearestUniqueResult(evidence.responseSubjectHeadings)};
                }
                if (!evidence.responseSubjectHeadings.empty()) {
                    return Scope{evidence, Completion::complete, true,
                                 Result{Result::Found{evidence.responseSubjectHeadings.front()}}};
                }
                reached = true;
                if (isBoundary) return Scope{evidence, Completion::complete, true, Result{Result::NotFound{}}};
            } else if (isBoundary) {
                return Scope{evidence, Completion::readFailed, false,
                             nearestUniqueResult(evidence.responseSubjectHeadings)};
            }
        } else {
            // Above the container only the conversation's subject heading counts.
            if (level.completion != Completion::complete) return Scope{evidence, Completion::complete, true, levelSubject};
            const auto& headings = level.evidence.responseSubjectHeadings;
            if (headings.size() > 1) return Scope{evidence, Completion::complete, true, Result{Result::Ambiguous{}}};
            if (headings.size() == 1) {
                return Scope{evidence, Completion::complete, true, Result{Result::Found{headings.front()}}};
            }
            if (isBoundary) return Scope{evidence, Completion::complete, true, Result{Result::NotFound{}}};
        }
        current = *parent;
    }
    return Scope{evidence, Completion::truncated, reached, Result{Result::Truncated{}}};
}

}  // namespace

const std::set<std::string>& Extractor::responseControlClasses() {
    static const std::set<std::string> classes{"J-JN-M-I", "J-J5-Ji", "Un", "L3"};
    return classes;
}

std::string Extractor::Read::subject(GmailComposerOwnershipProof ownership) const {
    switch (ownership) {
        case GmailComposerOwnershipProof::unknown: return responseSubject.value_or(standaloneSubject.value_or(""));
        case GmailComposerOwnershipProof::standaloneNewMessage: return standaloneSubject.value_or("");
        case GmailComposerOwnershipProof::response: return responseSubject.value_or("");
    }
    return {};
}

Extractor::Read Extractor::read(const AXUIElement& body, const AXUIElement& webArea,
                                GmailComposerPresentation presentation, const Reader& reader) {
    const auto scope = semanticScopeRead(body, webArea, reader);
    const bool usable = scope.localCompletion == Completion::complete && scope.reachedComposerContainer;
    const bool ambiguous = scope.localEvidence.isAmbiguous();
    Read result;
    const auto* heading = scope.responseSubject.found();
    if (heading) {
        result.responseSubject = reader.stringAttribute("AXTitle", *heading, readTimeout).value_or("");
        if (!usable || ambiguous) {
            result.ownershipProof = GmailComposerOwnershipProof::response;
            return result;
        }
    } else if (!usable || ambiguous) {
        result.ownershipProof = presentation == GmailComposerPresentation::inlineResponse
                                    ? GmailComposerOwnershipProof::response
                                    : GmailComposerOwnershipProof::unknown;
        return result;
    }
    const auto& evidence = scope.localEvidence;
    if (evidence.standaloneSubjectFields.size() == 1) {
        result.standaloneSubject =
            reader.stringAttribute("AXValue", evidence.standaloneSubjectFields.front(), readTimeout).value_or("");
    }
    result.hasForwardModeControl =
        evidence.responseControls.size() == 1 &&
        GmailScopedStructureSearch::hasClass("J-JN-M-I-JW", evidence.responseControls.front(), reader);
    if (presentation == GmailComposerPresentation::inlineResponse || heading ||
        evidence.responseControls.size() == 1) {
        result.ownershipProof = GmailComposerOwnershipProof::response;
    } else if (evidence.standaloneSubjectFields.size() == 1 && presentation == GmailComposerPresentation::standalone) {
        result.ownershipProof = GmailComposerOwnershipProof::standaloneNewMessage;
    }
    return result;
}

}  // namespace corvaline
