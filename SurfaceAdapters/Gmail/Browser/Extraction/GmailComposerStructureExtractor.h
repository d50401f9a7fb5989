#pragma once

// Whom a compose body belongs to and what its subject is: walks outward from the body, gathers
// subject headings, subject fields and response-type controls in the sibling subtrees of each
// ancestor, and stops at the composer's container or the web area. Bounded by 34 parent steps,
// 220 children per node, depth 34 per subtree and 800 nodes per read.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailScopedStructureSearch.h"
#include "SurfaceProductContracts/Gmail/GmailSurfaceProductContract.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline {

class GmailComposerStructureExtractor final {
public:
    GmailComposerStructureExtractor() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr int parentSteps = 34;
    static constexpr size_t childrenPerNode = 220;
    static constexpr int subtreeDepth = 34;
    static constexpr int64_t nodeBudget = 800;

    struct Read {
        std::optional<std::string> responseSubject{};
        std::optional<std::string> standaloneSubject{};
        bool hasForwardModeControl = false;
        GmailComposerOwnershipProof ownershipProof = GmailComposerOwnershipProof::unknown;

        std::string subject(GmailComposerOwnershipProof ownership) const;
        bool operator==(const Read&) const = default;
    };

    static const std::set<std::string>& responseControlClasses();

    template <class Element>
    static Read read(const Element& body, const Element& webArea, GmailComposerPresentation presentation,
                     const AXReading<Element>& reader) {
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

private:
    using Completion = GmailScopedStructureSearch::TraversalCompletion;
    template <class Element>
    using SearchResult = GmailScopedStructureSearch::Result<Element>;

    template <class Element>
    struct SemanticEvidence {
        std::vector<Element> responseSubjectHeadings{};
        std::vector<Element> standaloneSubjectFields{};
        std::vector<Element> responseControls{};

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

    template <class Element>
    struct SemanticScopeRead {
        SemanticEvidence<Element> localEvidence{};
        Completion localCompletion = Completion::readFailed;
        bool reachedComposerContainer = false;
        SearchResult<Element> responseSubject{typename SearchResult<Element>::ReadFailed{}};
    };

    template <class Element>
    struct LevelRead {
        SemanticEvidence<Element> evidence{};
        Completion completion = Completion::complete;
    };

    template <class Element>
    static SearchResult<Element> nearestUniqueResult(const std::vector<Element>& headings) {
        if (headings.empty()) return {typename SearchResult<Element>::NotFound{}};
        if (headings.size() > 1) return {typename SearchResult<Element>::Ambiguous{}};
        return {typename SearchResult<Element>::Found{headings.front()}};
    }

    template <class Element>
    static LevelRead<Element> readLevel(const Element& parent, const Element& child, int64_t& visitedNodeCount,
                                        const AXReading<Element>& reader) {
        const auto children = reader.children(parent, readTimeout);
        if (!children) return {.completion = Completion::readFailed};
        if (children->size() > childrenPerNode) return {.completion = Completion::truncated};
        bool containsChild = false;
        for (const auto& item : *children) containsChild = containsChild || reader.elementsEqual(item, child);
        if (!containsChild) return {.completion = Completion::readFailed};
        LevelRead<Element> level;
        const std::function<GmailScopedStructureSearch::TraversalDirective(const Element&)> visit =
            [&](const Element& node) {
                const auto role = reader.stringAttribute("AXRole", node, readTimeout).value_or("");
                if (role == "AXHeading" || role == "AXTextField" || role == "AXPopUpButton") {
                    const auto classes = GmailScopedStructureSearch::domClasses(node, reader);
                    if (role == "AXHeading" && classes.count("hP")) {
                        level.evidence.responseSubjectHeadings.push_back(node);
                    } else if (role == "AXTextField" && classes.count("aoT")) {
                        level.evidence.standaloneSubjectFields.push_back(node);
                    } else if (role == "AXPopUpButton" && containsAll(classes, responseControlClasses())) {
                        level.evidence.responseControls.push_back(node);
                    }
                }
                return GmailScopedStructureSearch::TraversalDirective::descend;
            };
        for (const auto& item : *children) {
            if (reader.elementsEqual(item, child)) continue;
            const auto outcome = GmailScopedStructureSearch::traverseSubtree(item, reader, 0, subtreeDepth, nodeBudget,
                                                                            visitedNodeCount, visit);
            if (outcome == Completion::readFailed) {
                level.completion = Completion::readFailed;
                return level;
            }
            if (outcome == Completion::truncated) level.completion = Completion::truncated;
        }
        return level;
    }

    template <class Element>
    static SemanticScopeRead<Element> semanticScopeRead(const Element& body, const Element& webArea,
                                                        const AXReading<Element>& reader) {
        using Scope = SemanticScopeRead<Element>;
        using Result = SearchResult<Element>;
        Element current = body;
        SemanticEvidence<Element> evidence;
        bool reached = false;
        int64_t visited = 0;
        for (int step = 0; step < parentSteps; ++step) {
            const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
            if (!parent) return Scope{evidence, Completion::readFailed, reached, Result{typename Result::ReadFailed{}}};
            const auto level = readLevel(*parent, current, visited, reader);
            const auto role = reader.stringAttribute("AXRole", *parent, readTimeout).value_or("");
            const bool isContainer = role == "AXGroup" && GmailScopedStructureSearch::hasClass("aoI", *parent, reader);
            const bool isBoundary = role == "AXWebArea" || reader.elementsEqual(*parent, webArea);
            const Result levelSubject = level.completion == Completion::readFailed
                                            ? Result{typename Result::ReadFailed{}}
                                            : Result{typename Result::Truncated{}};
            if (!reached) {
                if (level.completion != Completion::complete) {
                    return Scope{evidence, level.completion, false, levelSubject};
                }
                evidence.merge(level.evidence);
                if (isContainer) {
                    if (evidence.isAmbiguous()) {
                        return Scope{evidence, Completion::complete, true, Result{typename Result::Ambiguous{}}};
                    }
                    if (!evidence.standaloneSubjectFields.empty()) {
                        return Scope{evidence, Completion::complete, true,
                                     nearestUniqueResult(evidence.responseSubjectHeadings)};
                    }
                    if (!evidence.responseSubjectHeadings.empty()) {
                        return Scope{evidence, Completion::complete, true,
                                     Result{typename Result::Found{evidence.responseSubjectHeadings.front()}}};
                    }
                    reached = true;
                    if (isBoundary) return Scope{evidence, Completion::complete, true, Result{typename Result::NotFound{}}};
                } else if (isBoundary) {
                    return Scope{evidence, Completion::readFailed, false,
                                 nearestUniqueResult(evidence.responseSubjectHeadings)};
                }
            } else {
                // Above the container only the conversation's subject heading counts.
                if (level.completion != Completion::complete) return Scope{evidence, Completion::complete, true, levelSubject};
                const auto& headings = level.evidence.responseSubjectHeadings;
                if (headings.size() > 1) return Scope{evidence, Completion::complete, true, Result{typename Result::Ambiguous{}}};
                if (headings.size() == 1) {
                    return Scope{evidence, Completion::complete, true, Result{typename Result::Found{headings.front()}}};
                }
                if (isBoundary) return Scope{evidence, Completion::complete, true, Result{typename Result::NotFound{}}};
            }
            current = *parent;
        }
        return Scope{evidence, Completion::truncated, reached, Result{typename Result::Truncated{}}};
    }

    static bool containsAll(const std::set<std::string>& classes, const std::set<std::string>& required) {
        for (const auto& domClass : required) {
            if (!classes.count(domClass)) return false;
        }
        return true;
    }
};

}  // namespace corvaline
