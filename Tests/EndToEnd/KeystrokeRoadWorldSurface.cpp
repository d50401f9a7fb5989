// The keystroke road's product: the one-field reader, its writing contract, the app they make and
// the engine over its output.

#include "Tests/EndToEnd/KeystrokeRoadWorldParts.h"

#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"
#include "Application/Runtime/App/RuntimeApp.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvaline::keystroke_road {

// The product's view of the field: which field it is and what the writer has typed.
struct OneFieldContract {
    std::string surfaceID;
    std::string draft;
    bool operator==(const OneFieldContract&) const = default;
};

using Contracts = SurfaceContracts<OneFieldContract>;

// Reads the focused field through the given reader with a fixed set of requests: the focused element, its value, its
// selected range, the bounds of the caret range and its frame (position and size). The font is
// the one the app draws the field in; the field does not report it.
class OneFieldSurfaceAdapter final {
public:
    static constexpr float timeout = 0.25f;

    explicit OneFieldSurfaceAdapter(std::shared_ptr<const AXReading<AXUIElement>> reader) : reader_(std::move(reader)) {}

    // "testSurface:" and the stable hash of the process and the field's identity, joined by U+001F.
    static std::string surfaceID(int32_t processIdentifier, std::string_view fieldIdentity) {
        std::string joined = std::to_string(processIdentifier);
        joined.push_back('\x1F');
        joined.append(fieldIdentity);
        return "testSurface:" + lowerHex64(fnv1a64(joined));
    }

    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const {
        if (!root) return std::nullopt;
        const auto field = reader_->elementAttribute("AXFocusedUIElement", *root, timeout);
        if (!field) return std::nullopt;
        const auto value = reader_->stringAttribute("AXValue", *field, timeout);
        const auto selection = reader_->textRangeAttribute("AXSelectedTextRange", *field, timeout);
        if (!value || !selection) return std::nullopt;
        const auto identity = reader_->stableIdentity(*field);
        if (!identity) return std::nullopt;
        SuggestionSurfaceState surface{.surfaceID = surfaceID(root->processIdentifier(), *identity),
                                       .revisionId = revisionId,
                                       .surroundingContextObservationRevision = std::nullopt,
                                       .draft = *value,
                                       .placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable(),
                                       .canInject = false,
                                       .proofKind = SuggestionSurfaceProofKind::live,
                                       .projectionBaseDraft = std::nullopt};
        // Only a caret at the end of the text is offered a continuation.
        const auto length = static_cast<int64_t>(text::utf16Length(*value));
        if (selection->length != 0 || selection->location != length) return surface;
        const auto caret = reader_->boundsForTextRange(*selection, *field, timeout);
        const auto frame = reader_->frame(*field, timeout);
        if (!caret || !frame) {
            surface.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
            return surface;
        }
        const SuggestionRect composeFrame{frame->origin.x, frame->origin.y, frame->size.width, frame->size.height};
        const SuggestionRect caretRect{caret->origin.x, caret->origin.y, caret->size.width, caret->size.height};
        surface.placementReadiness = SuggestionPlacementReadiness::ready(SuggestionPlacement{
            .composeFrame = composeFrame,
            .caretRect = caretRect,
            .remainingInlineWidth = composeFrame.x + composeFrame.width - (caretRect.x + caretRect.width),
            .lineHeight = caretRect.height,
            .fontName = "Helvetica",
            .fontSize = 13,
        });
        surface.canInject = true;
        return surface;
    }

    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId) const {
        auto surface = suggestionSurfaceState(root, revisionId);
        if (!surface) return std::nullopt;
        OneFieldContract product{.surfaceID = surface->surfaceID, .draft = std::string(surface->draft)};
        return Contracts{.product = std::move(product), .suggestionSurface = std::move(*surface)};
    }

private:
    std::shared_ptr<const AXReading<AXUIElement>> reader_;
};

namespace {

// The field's text with nothing before it, through the plain-text writing adapter: the whole of it
// is the writer's own text, in the prompt as in the draft.
WritingAutocompleteContract oneFieldWritingContract(const RuntimeSurfaceContracts& contracts) {
    const std::string& draft = productContract<OneFieldContract>(contracts).draft;
    return PlainTextWritingAdapter().autocompleteContract(PlainTextProductWritingContract{
        .surfaceID = contracts.suggestionSurface.surfaceID,
        .revisionId = contracts.suggestionSurface.revisionId,
        .surroundingContextObservationRevision = contracts.suggestionSurface.surroundingContextObservationRevision,
        .context = "",
        .contextBoundary = "",
        .userContext = draft,
        .userDraft = draft,
    });
}

}  // namespace

// The test surface as the runtime serves it: the one field's reads, its product and the stack's
// output; the keys keep the runtime's defaults, a text change it cannot project dropping the
// surface.
class OneFieldApp final : public RuntimeApp {
public:
    OneFieldApp(std::shared_ptr<OneFieldSurfaceAdapter> surfaceAdapter, AppOutputExecutor output)
        : surfaceAdapter_(std::move(surfaceAdapter)), output_(std::move(output)) {}

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        co_return ContractsReadResult::ofSynchronousRead(runtimeSurfaceContracts(surfaceAdapter_->surfaceContracts(root, revisionId)));
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override {
        return surfaceAdapter_->suggestionSurfaceState(root, revisionId);
    }
    AppOutputExecutor outputExecutor() const override { return output_; }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>&) override {
        return RuntimeAppWriting::available(oneFieldWritingContract(contracts));
    }
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent&) const override {
        return SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface;
    }

private:
    std::shared_ptr<OneFieldSurfaceAdapter> surfaceAdapter_;
    AppOutputExecutor output_;
};

std::shared_ptr<OneFieldSurfaceAdapter> makeOneFieldSurfaceAdapter(std::shared_ptr<const AXReading<AXUIElement>> reader) {
    return std::make_shared<OneFieldSurfaceAdapter>(std::move(reader));
}

void wirePipeline(KeystrokeRoadStack& stack) {
    stack.autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        kAdapterID, kBundle, stack.gate, stack.output, AutocompleteSessionConfiguration(5, 4), [] { return false; });
    stack.app = std::make_shared<OneFieldApp>(stack.surfaceAdapter, AppOutputExecutor::of(stack.output));
}

}  // namespace corvaline::keystroke_road
