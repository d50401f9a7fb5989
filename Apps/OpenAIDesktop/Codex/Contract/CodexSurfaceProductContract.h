#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Core/CaseVariant.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

// A turn made of comments on parts of the previous reply; only their number is kept.
struct CodexResponseAnnotations {
    int64_t count = 0;

    bool operator==(const CodexResponseAnnotations&) const = default;
};

struct CodexUserTurn {
    struct Text {
        std::string text;
        bool operator==(const Text& other) const;
    };
    struct ResponseAnnotations {
        CodexResponseAnnotations annotations;
        bool operator==(const ResponseAnnotations&) const = default;
    };
    CaseVariant<Text, ResponseAnnotations> value;

    static CodexUserTurn text(std::string sentText);
    static CodexUserTurn responseAnnotations(CodexResponseAnnotations annotations);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The text the user sent; absent for a turn of response annotations.
    std::optional<std::string> text() const;

    bool operator==(const CodexUserTurn&) const = default;
};
extern template class CaseVariant<CodexUserTurn::Text, CodexUserTurn::ResponseAnnotations>;

// Half-open range of UTF-16 code units (lower bound included, upper excluded).
struct CodexUTF16Range {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;

    bool isEmpty() const { return lowerBound >= upperBound; }
    bool operator==(const CodexUTF16Range&) const = default;
};

// A comment being written on an excerpt the user selected in one of the agent's replies.
struct CodexResponseAnnotationCommentContext {
    std::string annotationIdentity;
    std::string selectedExcerpt;
    // Where the excerpt lies in the reply. Not checked against the reply: an empty
    // range is a valid record.
    CodexUTF16Range selectedExcerptUTF16Range;
    CodexUserTurn originatingUserTurn;
    // The full text of the reply that holds the excerpt.
    std::string originatingAssistantMessage;
    // The captured selection the comment was opened from.
    std::string sourceSelectionIdentity;

    bool operator==(const CodexResponseAnnotationCommentContext& other) const;
};

struct CodexWritingTarget {
    struct TaskComposer {
        bool operator==(const TaskComposer&) const = default;
    };
    struct ResponseAnnotationComment {
        CodexResponseAnnotationCommentContext context;
        bool operator==(const ResponseAnnotationComment&) const = default;
    };
    CaseVariant<TaskComposer, ResponseAnnotationComment> value;

    static CodexWritingTarget taskComposer();
    static CodexWritingTarget responseAnnotationComment(CodexResponseAnnotationCommentContext context);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const CodexWritingTarget&) const = default;
};
extern template class CaseVariant<
    CodexWritingTarget::TaskComposer, CodexWritingTarget::ResponseAnnotationComment>;

struct CodexComposeSnapshot {
    std::string draft;
    CodexWritingTarget writingTarget;

    bool operator==(const CodexComposeSnapshot& other) const;
};

// One unit of a reply: a heading or a piece of body text.
struct CodexAgentMessageUnit {
    enum class Kind { content,
                      heading };

    std::string text;
    Kind kind = Kind::content;

    bool operator==(const CodexAgentMessageUnit& other) const;
};
std::string_view name(CodexAgentMessageUnit::Kind kind);

// A user turn and the agent's reply to it.
struct CodexTranscriptExchange {
    CodexUserTurn userTurn;
    // Absent while the agent has not replied yet.
    std::optional<std::string> agentMessage{};
    std::vector<CodexAgentMessageUnit> agentMessageUnits{};

    bool operator==(const CodexTranscriptExchange& other) const;
};

struct CodexSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    CodexComposeSnapshot compose;
    SurfaceContextEvidence<std::vector<CodexTranscriptExchange>> transcriptEvidence;

    bool operator==(const CodexSurfaceProductContract& other) const;
};

}  // namespace corvaline
