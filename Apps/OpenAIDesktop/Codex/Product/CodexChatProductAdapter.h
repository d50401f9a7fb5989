#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexAgentChatSurfaceProduct.h"
#include "Platform/Core/CaseVariant.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"

namespace corvaline {

// Whether a Codex read may produce a writing contract at all.
struct CodexAutocompleteContractAvailability {
    struct TranscriptUnavailable {
        SurfaceContextUnavailableReason reason;
        bool operator==(const TranscriptUnavailable&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };
    CaseVariant<TranscriptUnavailable, Available> value;

    static CodexAutocompleteContractAvailability transcriptUnavailable(SurfaceContextUnavailableReason reason);
    static CodexAutocompleteContractAvailability available();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The unavailable reason's name; none when available.
    std::optional<std::string> diagnosticReason() const;

    bool operator==(const CodexAutocompleteContractAvailability&) const = default;
};
extern template class CaseVariant<
    CodexAutocompleteContractAvailability::TranscriptUnavailable,
    CodexAutocompleteContractAvailability::Available>;

struct CodexAnnotationContextCacheKey {
    std::string surfaceID;
    std::string annotationIdentity;
    std::string sourceSelectionIdentity;

    bool operator==(const CodexAnnotationContextCacheKey&) const = default;
};

// The context of a comment on a selected part of a reply: the user's request, the reply
// around the selection and the selection itself.
struct CodexAnnotationContextProjection {
    std::vector<ChatProductContextTurn> contextTurns;
    std::string contextFrameID;
    ProductPromptTailWindowPolicy promptTailWindowPolicy{0, 0};
    int64_t contextCharacterLimit = 0;

    bool operator==(const CodexAnnotationContextProjection&) const = default;
};

// The projection of the annotation last commented on. The one lock of the product context
// adapters: lookup, projection and store happen under it, so the projection is made once
// per annotation even when two threads ask. The projection must not call back into the
// adapter.
class CodexAnnotationContextCache final {
public:
    template <class MakeProjection>
    CodexAnnotationContextProjection projection(const CodexAnnotationContextCacheKey& key, MakeProjection&& make) {
        MutexLock guard(lock_);
        if (entry_ && entry_->first == key) return entry_->second;
        entry_.emplace(key, make());
        return entry_->second;
    }

private:
    Mutex lock_;
    std::optional<std::pair<CodexAnnotationContextCacheKey, CodexAnnotationContextProjection>> entry_ GUARDED_BY(lock_);
};

// The Codex composer's context policy: whole sentences and headings of the last exchanges
// for the task composer, the selected excerpt and its surroundings for a comment on a
// reply. Made once per app; copies share both caches.
struct CodexChatProductAdapter {
    AgentChatProductAdapter<CodexSurfaceProductContract> agentChatAdapter;
    std::shared_ptr<CodexAnnotationContextCache> annotationContextCache;
    std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer;
    int64_t promptTailWindowHeadroomWordCount = 0;

    explicit CodexChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);
    // The quality-evaluation variant with caller-chosen budgets.
    CodexChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer,
                            int64_t evaluationContextWordBudget, int64_t evaluationMaximumContextCharacters,
                            int64_t evaluationMaximumContextLines,
                            std::optional<int64_t> evaluationPromptTailWindowHeadroomWordCount = std::nullopt);

    ChatProductWritingContract chatContract(const CodexSurfaceProductContract& contract) const;
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const CodexSurfaceProductContract& contract) const;
    const AgentChatContextPolicyDiagnostics& contextDiagnostics() const { return agentChatAdapter.policy().diagnostics; }
    CodexAutocompleteContractAvailability autocompleteContractAvailability(const CodexSurfaceProductContract& contract) const;

    // The comment contract.
    ChatProductWritingContract annotationCommentContract(const CodexSurfaceProductContract& contract,
                                                         const CodexResponseAnnotationCommentContext& context) const;
    CodexAnnotationContextProjection makeAnnotationContextProjection(
        const CodexResponseAnnotationCommentContext& context) const;
    static std::string edgePreservingWindow(std::string_view text, int64_t maximumCharacterCount);
    static std::string edgePreservingWordWindow(std::string_view text, int64_t maximumWordCount);
    static std::string assistantContext(CodexUTF16Range around, std::string_view selectedExcerpt,
                                        std::string_view in, int64_t maximumCharacterCount);
    static std::string stableContextFrameID(std::string_view annotationIdentity, std::string_view sourceSelectionIdentity);

private:
    std::map<std::string, std::string> annotationDiagnosticFields(const CodexSurfaceProductContract& contract,
                                                                  const CodexResponseAnnotationCommentContext& context) const;
};

}  // namespace corvaline
