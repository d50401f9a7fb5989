#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexPlacementExtractor.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexSurfaceContractsReadExecutor.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

using Context = CodexResponseAnnotationCommentContext;
using Target = OpenAIDesktopWritingTarget;

bool isBlank(std::string_view text) { return text::trimmingWhiteSpaceAndNewlines(text).empty(); }

const LiveAXReader& liveReader() {
    static const LiveAXReader reader;
    return reader;
}

}  // namespace

// MARK: Identity and surface state

std::string CodexSurfaceIdentity::surfaceID(std::string_view role, std::string_view subrole,
                                            std::string_view description, std::string_view title,
                                            std::string_view placeholder, std::string_view identifier,
                                            std::string_view help, std::string_view windowTitle,
                                            const std::vector<std::string>& domClasses,
                                            const CodexWritingTarget& writingTarget) {
    std::vector<std::string> classes;
    for (const auto& name : domClasses) {
        // The finder takes this class as a sign of focus, which comes and goes.
        if (name != "ProseMirror-focused") classes.push_back(name);
    }
    const auto sortedClasses = SurfaceIdentityHash::sortedClasses(std::move(classes));
    auto joined = SurfaceIdentityHash::joined(
        {role, subrole, description, title, placeholder, identifier, help, windowTitle, sortedClasses});
    const auto* comment = writingTarget.as<CodexWritingTarget::ResponseAnnotationComment>();
    if (comment) {
        joined = SurfaceIdentityHash::joined(
            {joined, comment->context.annotationIdentity, comment->context.sourceSelectionIdentity});
    }
    const std::string_view prefix = comment ? "codex:response-annotation-comment:" : "codex:task-composer:";
    return std::string(prefix) + SurfaceIdentityHash::stableHash(joined);
}

std::optional<SuggestionSurfaceState> CodexSuggestionSurfaceStateBuilder::build(const CodexComposeFacts& facts) {
    return LiveSurfaceOffer::offered(facts.surfaceID, facts.selectedRange, facts.revisionId, facts.draft,
                                     facts.placement);
}

// MARK: The adapter

CodexNativeMacSurfaceAdapter::CodexNativeMacSurfaceAdapter(
    std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore)
    : responseSelectionStore_(std::move(responseSelectionStore)) {}

CodexNativeMacSurfaceAdapter CodexNativeMacSurfaceAdapter::withResponseSelectionStore(
    std::shared_ptr<CodexResponseSelectionCaptureStore> store) const {
    return CodexNativeMacSurfaceAdapter(std::move(store));
}

// MARK: Live reads

std::optional<CodexNativeMacSurfaceAdapter::LiveComposeRead> CodexNativeMacSurfaceAdapter::liveComposeRead(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
    bool includeTranscriptContext) const {
    if (!root) return std::nullopt;
    auto candidate = CodexFocusedEditableFinder::find(root, reader, includeTranscriptContext);
    if (!candidate) return std::nullopt;
    const auto context = liveResponseAnnotationContext(*candidate, reader);
    auto read = facts(*candidate, candidate->transcriptRoot(), revisionId, reader, includeTranscriptContext, context);
    if (!read) return std::nullopt;
    return LiveComposeRead{.candidate = std::move(*candidate), .facts = std::move(*read)};
}

std::optional<CodexNativeMacSurfaceAdapter::Contracts> CodexNativeMacSurfaceAdapter::liveContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = liveComposeRead(root, revisionId, reader, true);
    if (!read) return std::nullopt;
    return contracts(read->facts);
}

std::optional<SuggestionSurfaceState> CodexNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, liveReader(), false);
    if (!read) return std::nullopt;
    return CodexSuggestionSurfaceStateBuilder::build(read->facts);
}

std::optional<CodexNativeMacSurfaceAdapter::Contracts> CodexNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    return liveContracts(root, revisionId, liveReader());
}

std::optional<CodexSurfaceProductContract> CodexNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    auto built = surfaceContracts(root, revisionId);
    if (!built) return std::nullopt;
    return std::move(built->product);
}

std::optional<CodexNativeMacInjectionTarget> CodexNativeMacSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    auto read = liveComposeRead(root, revisionId, liveReader(), false);
    if (!read) return std::nullopt;
    auto surface = CodexSuggestionSurfaceStateBuilder::build(read->facts);
    if (!surface) return std::nullopt;
    return CodexNativeMacInjectionTarget{.surface = std::move(*surface), .element = std::move(read->candidate.element)};
}

Async<std::optional<CodexNativeMacSurfaceAdapter::Contracts>> CodexNativeMacSurfaceAdapter::surfaceContractsOffMain(
    std::optional<AXUIElement> root, uint64_t revisionId) const {
    // The live reader is stateless: the process-wide one serves every read.
    return contractsOffMain(*this, std::move(root), revisionId,
                            std::shared_ptr<const Reader>(std::shared_ptr<const Reader>(), &liveReader()));
}

Async<std::optional<CodexNativeMacSurfaceAdapter::Contracts>> CodexNativeMacSurfaceAdapter::surfaceContractsOffMain(
    std::optional<AXUIElement> root, uint64_t revisionId, std::shared_ptr<const Reader> reader) const {
    return contractsOffMain(*this, std::move(root), revisionId, std::move(reader));
}

Async<std::optional<CodexNativeMacSurfaceAdapter::Contracts>> CodexNativeMacSurfaceAdapter::contractsOffMain(
    CodexNativeMacSurfaceAdapter adapter, std::optional<AXUIElement> root, uint64_t revisionId,
    std::shared_ptr<const Reader> reader) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The read owns copies of everything it uses; the elements are only read on the queue.
    auto read = [adapter = std::move(adapter), root = std::move(root), revisionId,
                 reader = std::move(reader)]() -> std::optional<Contracts> {
        if (isCurrentTaskCancelled()) return std::nullopt;
        auto contracts = adapter.liveContracts(root, revisionId, *reader);
        if (isCurrentTaskCancelled()) return std::nullopt;
        return contracts;
    };
    auto& executor = CodexSurfaceContractsReadExecutor::shared();
    auto reading = executor.run<std::optional<Contracts>>(std::move(read));
    auto contracts = co_await std::move(reading);
    // Cancelled while the result travelled back: it is not delivered either.
    if (isCurrentTaskCancelled()) co_return std::nullopt;
    co_return contracts;
}

// MARK: Reads through any reader

std::optional<CodexNativeMacSurfaceAdapter::Contracts> CodexNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
    const std::optional<Context>& responseAnnotationContext) const {
    const auto read = facts(root, revisionId, reader, true, responseAnnotationContext);
    if (!read) return std::nullopt;
    return contracts(*read);
}

std::optional<CodexSurfaceProductContract> CodexNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
    const std::optional<Context>& responseAnnotationContext) const {
    auto built = surfaceContracts(root, revisionId, reader, responseAnnotationContext);
    if (!built) return std::nullopt;
    return std::move(built->product);
}

std::optional<CodexNativeMacSurfaceValidationSnapshot> CodexNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
    const std::optional<Context>& responseAnnotationContext) const {
    const auto read = facts(root, revisionId, reader, true, responseAnnotationContext);
    if (!read) return std::nullopt;
    return CodexNativeMacSurfaceValidationSnapshot::of(*read, contracts(*read));
}

std::optional<SuggestionSurfaceState> CodexNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, false, std::nullopt);
    if (!read) return std::nullopt;
    return CodexSuggestionSurfaceStateBuilder::build(*read);
}

// MARK: Steps

std::optional<Context> CodexNativeMacSurfaceAdapter::liveResponseAnnotationContext(const Candidate& candidate,
                                                                                   const Reader& reader) const {
    if (candidate.writingTarget != Target::responseAnnotationComment || !candidate.responseAnnotationIdentity ||
        !responseSelectionStore_) {
        return std::nullopt;
    }
    const auto process = ax::processIdentifier(candidate.element);
    if (process.error != ax::success) return std::nullopt;
    const auto window = reader.elementAttribute("AXWindow", candidate.element, readTimeout);
    if (!window || isCurrentTaskCancelled()) return std::nullopt;
    const auto& identity = *candidate.responseAnnotationIdentity;
    auto selection = responseSelectionStore_->currentSelection(process.processIdentifier, window, candidate.element,
                                                               identity);
    if (!selection) return std::nullopt;
    return Context{.annotationIdentity = identity,
                   .selectedExcerpt = std::move(selection->selectedExcerpt),
                   .selectedExcerptUTF16Range = selection->selectedExcerptUTF16Range,
                   .originatingUserTurn = std::move(selection->originatingUserTurn),
                   .originatingAssistantMessage = std::move(selection->originatingAssistantMessage),
                   .sourceSelectionIdentity = std::move(selection->sourceSelectionIdentity)};
}

std::optional<CodexComposeFacts> CodexNativeMacSurfaceAdapter::facts(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader, bool includeTranscriptContext,
    const std::optional<Context>& responseAnnotationContext) {
    const auto candidate = CodexFocusedEditableFinder::find(root, reader, includeTranscriptContext);
    if (!candidate) return std::nullopt;
    return facts(*candidate, candidate->transcriptRoot(), revisionId, reader, includeTranscriptContext,
                 responseAnnotationContext);
}

std::optional<CodexComposeFacts> CodexNativeMacSurfaceAdapter::facts(
    const Candidate& candidate, const std::optional<AXUIElement>& transcriptRoot, uint64_t revisionId,
    const Reader& reader, bool includeTranscriptContext, const std::optional<Context>& responseAnnotationContext) {
    auto target = writingTarget(candidate, responseAnnotationContext);
    if (!target) return std::nullopt;
    const auto& element = candidate.element;
    auto rawDraft = reader.stringAttribute("AXValue", element, readTimeout);
    if (!rawDraft) return std::nullopt;
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, readTimeout);
    if (!range) return std::nullopt;
    const CodexTextRange selectedRange{range->location, range->length};

    // The decoration is probed only when caret and value already say "placeholder".
    bool decorated = false;
    if (selectedRange.location == 0 && selectedRange.length == 0) {
        const auto shown = CodexDraftNormalizer::normalizedText(*rawDraft);
        if (shown == "\n" || CodexDraftNormalizer::isEmptyComposerPlaceholder(shown, candidate.placeholder)) {
            const bool comment = candidate.writingTarget == Target::responseAnnotationComment;
            decorated = hasEmptyPlaceholderDecoration(
                element, reader, comment ? std::optional<std::string_view>(commentPlaceholderText) : std::nullopt);
        }
    }
    auto draft = CodexDraftNormalizer::normalize(*rawDraft, selectedRange, candidate.placeholder, decorated);
    auto title = windowTitle(element, reader);
    const bool readsTranscript = includeTranscriptContext && candidate.writingTarget == Target::taskComposer;
    auto evidence = transcriptEvidence(transcriptRoot, reader, readsTranscript, candidate.taskTranscriptIsProvenEmpty);
    // A read cancelled meanwhile delivers nothing: no need to place it.
    if (isCurrentTaskCancelled()) return std::nullopt;
    auto surfaceID = CodexSurfaceIdentity::surfaceID(candidate.role, candidate.subrole, candidate.description,
                                                     candidate.title, candidate.placeholder, candidate.identifier,
                                                     candidate.help, title, candidate.domClasses, *target);
    auto placement = CodexPlacementExtractor::extract(candidate, draft, selectedRange, reader);
    return CodexComposeFacts{.surfaceID = std::move(surfaceID),
                             .revisionId = revisionId,
                             .composer = AgentChatComposerAttributes::of(candidate, std::move(title)),
                             .rawDraft = std::move(*rawDraft),
                             .draft = std::move(draft),
                             .selectedRange = selectedRange,
                             .placement = std::move(placement),
                             .writingTarget = std::move(*target),
                             .transcriptEvidence = std::move(evidence)};
}

std::optional<CodexNativeMacSurfaceAdapter::Contracts> CodexNativeMacSurfaceAdapter::contracts(
    const CodexComposeFacts& facts) {
    auto surface = CodexSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    CodexSurfaceProductContract product{
        .surfaceID = surface->surfaceID,
        .revisionId = facts.revisionId,
        .compose = CodexComposeSnapshot{.draft = facts.draft, .writingTarget = facts.writingTarget},
        .transcriptEvidence = facts.transcriptEvidence};
    return Contracts{.product = std::move(product), .suggestionSurface = std::move(*surface)};
}

// MARK: Pure rules

std::optional<CodexWritingTarget> CodexNativeMacSurfaceAdapter::writingTarget(const Candidate& candidate,
                                                                              const std::optional<Context>& context) {
    if (candidate.writingTarget == Target::taskComposer) {
        // A context offered to the task composer means the caller mistook the field.
        if (context) return std::nullopt;
        return CodexWritingTarget::taskComposer();
    }
    if (!candidate.responseAnnotationIdentity || !context) return std::nullopt;
    if (context->annotationIdentity != *candidate.responseAnnotationIdentity) return std::nullopt;
    if (isBlank(context->selectedExcerpt) || isBlank(context->originatingAssistantMessage) ||
        isBlank(context->sourceSelectionIdentity)) {
        return std::nullopt;
    }
    if (!hasMeaningfulOriginatingUserTurn(context->originatingUserTurn) || !excerptMatchesRange(*context)) {
        return std::nullopt;
    }
    return CodexWritingTarget::responseAnnotationComment(*context);
}

bool CodexNativeMacSurfaceAdapter::hasMeaningfulOriginatingUserTurn(const CodexUserTurn& turn) {
    if (const auto* sent = turn.as<CodexUserTurn::Text>()) return !isBlank(sent->text);
    return turn.as<CodexUserTurn::ResponseAnnotations>()->annotations.count > 0;
}

bool CodexNativeMacSurfaceAdapter::excerptMatchesRange(const Context& context) {
    const auto& message = context.originatingAssistantMessage;
    const auto [lower, upper] = context.selectedExcerptUTF16Range;
    if (lower < 0 || lower >= upper || upper > static_cast<int64_t>(text::utf16Length(message))) return false;
    const auto start = text::utf8OffsetFromUTF16(message, static_cast<size_t>(lower));
    const auto end = text::utf8OffsetFromUTF16(message, static_cast<size_t>(upper));
    if (!start || !end) return false;
    const auto boundaries = text::graphemeBoundaries(message);
    const auto isBoundary = [&](size_t offset) {
        return std::binary_search(boundaries.begin(), boundaries.end(), offset);
    };
    if (!isBoundary(*start) || !isBoundary(*end)) return false;
    return std::string_view(message).substr(*start, *end - *start) == context.selectedExcerpt;
}

CodexTranscriptEvidence CodexNativeMacSurfaceAdapter::transcriptEvidence(
    const std::optional<AXUIElement>& transcriptRoot, const Reader& reader, bool includeTranscriptContext,
    bool taskTranscriptIsProvenEmpty) {
    if (!includeTranscriptContext) return CodexTranscriptEvidence::notRead();
    // The new-task page has no thread: nothing to read, and nothing was left out.
    if (taskTranscriptIsProvenEmpty) return CodexTranscriptEvidence::provenEmpty(SurfaceContextReadProof{});
    return transcriptEvidence(CodexTranscriptExtractor::read(transcriptRoot, reader));
}

CodexTranscriptEvidence CodexNativeMacSurfaceAdapter::transcriptEvidence(const CodexTranscriptRead& read) {
    if (const auto* proven = read.as<CodexTranscriptRead::Proven>()) {
        return CodexTranscriptEvidence::proven(proven->exchanges, SurfaceContextReadProof{});
    }
    if (const auto* partial = read.as<CodexTranscriptRead::Partial>()) {
        return CodexTranscriptEvidence::partial(partial->exchanges, SurfaceContextReadProof{}, partial->omission);
    }
    if (const auto* unavailable = read.as<CodexTranscriptRead::Unavailable>()) {
        return CodexTranscriptEvidence::unavailable(SurfaceContextUnavailability{unavailable->reason});
    }
    return CodexTranscriptEvidence::provenEmpty(SurfaceContextReadProof{});
}

std::string CodexNativeMacSurfaceAdapter::windowTitle(const AXUIElement& element, const Reader& reader) {
    const auto window = reader.elementAttribute("AXWindow", element, readTimeout);
    if (!window) return {};
    return reader.stringAttribute("AXTitle", *window, readTimeout).value_or("");
}

bool CodexNativeMacSurfaceAdapter::hasEmptyPlaceholderDecoration(
    const AXUIElement& element, const Reader& reader, const std::optional<std::string_view>& expectedPlaceholderText) {
    const auto children = reader.children(element, readTimeout);
    if (!children || children->size() != 1) return false;
    const auto& decoration = children->front();
    const auto classes = CodexTranscriptScopeResolver::readDOMClasses(decoration, reader);
    if (!classes) return false;
    std::vector<std::string> lowered;
    for (const auto& name : *classes) lowered.push_back(text::lowercased(name));
    if (!expectedPlaceholderText) return std::find(lowered.begin(), lowered.end(), "placeholder") != lowered.end();
    if (lowered != std::vector<std::string>{"placeholder"}) return false;
    const auto shown = exactSoleStaticText(decoration, reader, 2);
    return shown && *shown == *expectedPlaceholderText;
}

std::optional<std::string> CodexNativeMacSurfaceAdapter::exactSoleStaticText(const AXUIElement& element,
                                                                             const Reader& reader,
                                                                             int remainingWrapperDepth) {
    if (reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXStaticText")) {
        return reader.stringAttribute("AXValue", element, readTimeout);
    }
    if (remainingWrapperDepth < 0) return std::nullopt;
    const auto children = reader.children(element, readTimeout);
    if (!children || children->size() != 1) return std::nullopt;
    return exactSoleStaticText(children->front(), reader, remainingWrapperDepth - 1);
}

}  // namespace corvaline
