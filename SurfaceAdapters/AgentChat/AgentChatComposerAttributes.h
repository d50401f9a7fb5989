#pragma once

#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvaline {

// The texts and classes an agent chat's composer is told apart by, as its finder read them. Texts
// that do not read are empty.
struct AgentChatComposerTexts {
    std::string role;
    std::string subrole;
    std::string description;
    std::string title;
    std::string placeholder;
    std::string identifier;
    std::string help;
    std::vector<std::string> domClasses;
    bool operator==(const AgentChatComposerTexts&) const = default;

    template <class Candidate>
    static AgentChatComposerTexts of(const Candidate& candidate) {
        return AgentChatComposerTexts{.role = candidate.role,
                                      .subrole = candidate.subrole,
                                      .description = candidate.description,
                                      .title = candidate.title,
                                      .placeholder = candidate.placeholder,
                                      .identifier = candidate.identifier,
                                      .help = candidate.help,
                                      .domClasses = candidate.domClasses};
    }
};

// What one read saw of the composer: its texts and its window's title, which the surface
// identifier is made of.
struct AgentChatComposerAttributes : AgentChatComposerTexts {
    std::string windowTitle;
    bool operator==(const AgentChatComposerAttributes&) const = default;

    template <class Candidate>
    static AgentChatComposerAttributes of(const Candidate& candidate, std::string windowTitle) {
        return AgentChatComposerAttributes{{AgentChatComposerTexts::of(candidate)}, std::move(windowTitle)};
    }
};

// One read's contracts with the composer's attributes, for the output side's checks that the
// field typed into is still the one read.
template <class Product, class ContextEvidence>
struct AgentChatSurfaceValidationSnapshot : AgentChatComposerAttributes {
    Product product;
    SuggestionSurfaceState suggestionSurface;
    ContextEvidence transcriptEvidence;
    bool operator==(const AgentChatSurfaceValidationSnapshot&) const = default;

    // None without contracts. The app's facts record holds the composer's attributes and the
    // transcript evidence the contracts were built from.
    template <class Facts>
    static std::optional<AgentChatSurfaceValidationSnapshot> of(const Facts& facts,
                                                                std::optional<SurfaceContracts<Product>> contracts) {
        if (!contracts) return std::nullopt;
        return AgentChatSurfaceValidationSnapshot{{facts.composer},
                                                  std::move(contracts->product),
                                                  std::move(contracts->suggestionSurface),
                                                  facts.transcriptEvidence};
    }
};

}  // namespace corvaline
