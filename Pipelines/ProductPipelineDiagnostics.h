#pragma once

// The field maps the native-app runtimes describe their reads and writing contracts with: one
// caseless builder per app, the builder for surface-context evidence and the plain-text
// context-policy fields. Pure functions, handed unevaluated to diagnostics that record nothing,
// so no map is built on the typing road. User text enters a map only as its length.

#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "ProductAdapters/Common/PlainTextContextPolicy.h"
#include "ProductAdapters/Teams/TeamsChatProductSemantics.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"
#include "SurfaceProductContracts/Messages/MessagesSurfaceProductContract.h"
#include "SurfaceProductContracts/Notes/NotesSurfaceProductContract.h"
#include "SurfaceProductContracts/Outlook/OutlookSurfaceProductContract.h"
#include "SurfaceProductContracts/Slack/SlackSurfaceProductContract.h"
#include "SurfaceProductContracts/Teams/TeamsSurfaceProductContract.h"
#include "SurfaceProductContracts/WhatsApp/WhatsAppSurfaceProductContract.h"

namespace corvaline {

using ProductPipelineFields = std::map<std::string, std::string>;

struct SurfaceContextEvidenceDiagnostics {
    SurfaceContextEvidenceDiagnostics() = delete;

    // prefix + ".readState", ".continuityProofAvailable", and ".omission" or ".unavailableReason"
    // for the cases that carry one.
    static ProductPipelineFields fields(const SurfaceContextReadState& state, std::string_view prefix);
    template <class V>
    static ProductPipelineFields fields(const SurfaceContextEvidence<V>& evidence, std::string_view prefix) {
        return fields(evidence.readState(), prefix);
    }
};

struct PlainTextPipelineSupport {
    PlainTextPipelineSupport() = delete;

    // keyPrefix + "ContextPolicy" and keyPrefix + "TailMaxWords".
    static ProductPipelineFields contextDiagnosticFields(std::string_view keyPrefix,
                                                         const PlainTextContextPolicyDiagnostics& diagnostics);
};

// The raw draft and conversation texts stay out of these maps; their lengths are there.
struct SlackPipelineDiagnostics {
    SlackPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const SlackSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
    // "product." and "productWriting." keys, and whether both name the same surface and revision.
    static ProductPipelineFields productWritingHandoffFields(const SlackSurfaceProductContract& product,
                                                             const ChatProductWritingContract& productWriting);
    static ProductPipelineFields productSurfaceHandoffFields(const SlackSurfaceProductContract& product,
                                                             const SuggestionSurfaceState& surface);
};

struct TeamsPipelineDiagnostics {
    TeamsPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const TeamsSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
    // "quotedReply:<base>" for a quoted reply, else the base kind.
    static std::string kindDescription(const TeamsComposeProductKind& kind);
};

struct MessagesPipelineDiagnostics {
    MessagesPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const MessagesSurfaceProductContract& contract);
    // Shared with WhatsApp.
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
};

struct WhatsAppPipelineDiagnostics {
    WhatsAppPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const WhatsAppSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract) {
        return MessagesPipelineDiagnostics::productWritingFields(contract);
    }
};

struct NotesPipelineDiagnostics {
    NotesPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const NotesSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const PlainTextProductWritingContract& contract);
};

struct OutlookPipelineDiagnostics {
    OutlookPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const OutlookSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const EmailProductWritingContract& contract);
};

}  // namespace corvaline
