// The assembly of a Codex thread's entries into exchanges: each user turn paired with the reply
// that follows it, restarting on anything that cannot be placed.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvaline {

namespace {

using Extractor = CodexTranscriptExtractor;
using Entry = Extractor::Entry;
using EntryKind = Extractor::EntryKind;

// Pairs each user turn with the reply that follows it, restarting on anything that cannot be
// placed; only exchanges after the last restart survive.
class ExchangeAssembly {
public:
    void consume(const Entry& entry) {
        const auto shape = Shape::of(entry);
        if (!pending_) {
            consumeWithoutPendingTurn(entry, shape);
        } else if (pending_->is<CodexUserTurn::Text>()) {
            consumeAfterSentMessage(entry, shape);
        } else {
            consumeAfterResponseAnnotations(entry, shape);
        }
    }

    CodexTranscriptRead finish(bool startsAfterFirstChild) {
        using Reason = SurfaceContextUnavailableReason;
        if (headingSeen_ || (pending_ && pending_->is<CodexUserTurn::ResponseAnnotations>())) {
            return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
        }
        // A text turn still open at the end has a reply being written, or none closed yet.
        const bool droppedPendingTurn = pending_.has_value();
        const bool anyReply = std::any_of(exchanges_.begin(), exchanges_.end(),
                                          [](const CodexTranscriptExchange& exchange) {
                                              return exchange.agentMessage.has_value();
                                          });
        if (!anyReply) return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
        if (restarts_ > 0 || fragmentGaps_ > 0 || droppedPendingTurn) {
            return CodexTranscriptRead::partial(std::move(exchanges_),
                                                SurfaceContextOmission::factsOmittedFromOtherwiseProvenContext);
        }
        if (startsAfterFirstChild) {
            return CodexTranscriptRead::partial(std::move(exchanges_),
                                                SurfaceContextOmission::leadingFactsOutsideReadCapacity);
        }
        return CodexTranscriptRead::proven(std::move(exchanges_));
    }

private:
    // What kind of entry one is, as the assembly asks.
    struct Shape {
        bool gap = false;
        bool fragmentGap = false;
        bool boundaryGap = false;
        bool annotations = false;
        bool isText = false;
        bool userMessage = false;
        bool userHeading = false;
        bool agentHeading = false;
        bool endControl = false;

        static Shape of(const Entry& entry) {
            const auto& kind = entry.kind;
            const auto* gap = kind.as<EntryKind::SemanticGap>();
            const bool fragment = gap && gap->kind == Extractor::SemanticGapKind::assistantContentFragment;
            return {.gap = gap != nullptr,
                    .fragmentGap = fragment,
                    .boundaryGap = gap && !fragment,
                    .annotations = kind.is<EntryKind::ResponseAnnotations>(),
                    .isText = kind.is<EntryKind::Text>(),
                    .userMessage = kind.is<EntryKind::UserMessage>(),
                    .userHeading = kind.is<EntryKind::UserHeading>(),
                    .agentHeading = kind.is<EntryKind::AgentHeading>(),
                    .endControl = kind.is<EntryKind::AgentEndControl>()};
        }
    };

    // No turn pending: after a user heading, while discarding, after a closed reply, or at rest.
    void consumeWithoutPendingTurn(const Entry& entry, const Shape& shape) {
        if (headingSeen_) {
            if (shape.annotations) {
                pendAnnotations(entry);
                headingSeen_ = false;
                discarding_ = false;
            } else if (shape.userMessage) {
                pendText(entry);
                headingSeen_ = false;
                discarding_ = false;
            } else {
                restart();
                if (shape.userHeading) headingSeen_ = true;
            }
        } else if (discarding_) {
            if (shape.userMessage) {
                pendText(entry);
                discarding_ = false;
            } else if (shape.userHeading) {
                headingSeen_ = true;
            } else if (shape.annotations || shape.gap) {
                restart();
            }
        } else if (ended_) {
            if (shape.userMessage) {
                pendText(entry);
                ended_ = false;
            } else if (shape.userHeading) {
                headingSeen_ = true;
                ended_ = false;
            } else if (shape.annotations || shape.gap || shape.agentHeading) {
                restart();
            }
        } else {
            if (shape.userMessage) {
                pendText(entry);
            } else if (shape.userHeading) {
                headingSeen_ = true;
            } else if (shape.annotations || shape.gap || shape.isText || shape.agentHeading) {
                restart();
            }
        }
    }

    // A pending sent message: its reply's units, up to the control that closes it.
    void consumeAfterSentMessage(const Entry& entry, const Shape& shape) {
        if (headingSeen_) {
            if (shape.annotations) {
                close();
                pendAnnotations(entry);
                headingSeen_ = false;
            } else if (shape.userMessage) {
                close();
                pendText(entry);
                headingSeen_ = false;
            } else {
                restart();
                if (shape.userHeading) headingSeen_ = true;
            }
            return;
        }
        if (shape.isText) {
            appendUnit(entry);
        } else if (shape.agentHeading) {
            agentHeadingSeen_ = true;
        } else if (shape.userHeading) {
            headingSeen_ = true;
        } else if (shape.userMessage) {
            close();
            pendText(entry);
        } else if (shape.endControl) {
            close();
            ended_ = true;
        } else if (shape.fragmentGap) {
            ++fragmentGaps_;
        } else if (shape.boundaryGap || shape.annotations) {
            restart();
        }
    }

    // A pending turn of response annotations: its reply must be headed and closed.
    void consumeAfterResponseAnnotations(const Entry& entry, const Shape& shape) {
        if (shape.agentHeading) {
            agentHeadingSeen_ = true;
        } else if (shape.isText) {
            if (agentHeadingSeen_) {
                appendUnit(entry);
            } else {
                restart();
            }
        } else if (shape.endControl) {
            if (agentHeadingSeen_ && !units_.empty()) {
                close();
                ended_ = true;
            } else {
                restart();
            }
        } else if (shape.userMessage) {
            restart();
            pendText(entry);
            discarding_ = false;
        } else if (shape.userHeading) {
            restart();
            headingSeen_ = true;
        } else if (shape.fragmentGap) {
            ++fragmentGaps_;
        } else if (shape.boundaryGap || shape.annotations) {
            restart();
        }
    }

    void pendText(const Entry& entry) { pending_ = CodexUserTurn::text(entry.text); }
    void pendAnnotations(const Entry& entry) {
        pending_ = CodexUserTurn::responseAnnotations(
            CodexResponseAnnotations{.count = entry.kind.as<EntryKind::ResponseAnnotations>()->count});
    }
    void appendUnit(const Entry& entry) {
        units_.push_back(CodexAgentMessageUnit{
            .text = entry.text,
            .kind = entry.isHeading ? CodexAgentMessageUnit::Kind::heading : CodexAgentMessageUnit::Kind::content});
    }

    void restart() {
        exchanges_.clear();
        pending_.reset();
        units_.clear();
        headingSeen_ = false;
        agentHeadingSeen_ = false;
        ended_ = false;
        discarding_ = true;
        ++restarts_;
    }

    void close() {
        exchanges_.push_back(CodexTranscriptExchange{
            .userTurn = std::move(*pending_), .agentMessage = joinedSegment(units_), .agentMessageUnits = units_});
        pending_.reset();
        units_.clear();
        agentHeadingSeen_ = false;
    }

    static std::optional<std::string> joinedSegment(const std::vector<CodexAgentMessageUnit>& units) {
        std::string joined;
        for (size_t index = 0; index < units.size(); ++index) {
            if (index > 0) joined += '\n';
            joined += units[index].text;
        }
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(joined);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }

    std::vector<CodexTranscriptExchange> exchanges_{};
    std::optional<CodexUserTurn> pending_{};
    std::vector<CodexAgentMessageUnit> units_{};
    bool headingSeen_ = false;
    bool agentHeadingSeen_ = false;
    bool ended_ = false;
    bool discarding_ = false;
    int64_t restarts_ = 0;
    int64_t fragmentGaps_ = 0;
};

bool isUserTurnStart(const Entry& entry) {
    return entry.kind.is<EntryKind::UserHeading>() || entry.kind.is<EntryKind::UserMessage>();
}

}  // namespace

CodexTranscriptRead CodexTranscriptExtractor::transcriptRead(std::vector<Entry> entries, bool startsAfterFirstChild) {
    using Reason = SurfaceContextUnavailableReason;
    if (startsAfterFirstChild) {
        // A window that starts in the middle of the thread must start on a user turn.
        const auto first = std::find_if(entries.begin(), entries.end(), isUserTurnStart);
        if (first == entries.end()) return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
        entries.erase(entries.begin(), first);
    }
    const bool hasUserTurn = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.kind.is<EntryKind::UserMessage>() || entry.kind.is<EntryKind::ResponseAnnotations>();
    });
    if (!hasUserTurn) {
        if (entries.empty()) return CodexTranscriptRead::provenEmpty();
        return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
    }
    ExchangeAssembly assembly;
    for (const auto& entry : entries) assembly.consume(entry);
    return assembly.finish(startsAfterFirstChild);
}

}  // namespace corvaline
