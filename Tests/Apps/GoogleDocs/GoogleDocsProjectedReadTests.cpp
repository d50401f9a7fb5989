#include "Apps/GoogleDocs/Core/GoogleDocsComposeCurrentness.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsDraftTruthTestSupport.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsProjectionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

// A physical key captured for the process whenever the attribute is read: input that arrives
// while a read is under way.
class CapturesInputWhenRead final : public ax::SimulatedElementBehaviour {
public:
    CapturesInputWhenRead(std::string attribute, int32_t process) : attribute_(std::move(attribute)), process_(process) {}
    std::optional<ax::Answer> read(ax::SimulatedElement&, std::string_view attribute) override {
        if (attribute == attribute_) HostPhysicalInputCaptureFence::State::recordCapture(process_);
        return std::nullopt;
    }

private:
    std::string attribute_;
    int32_t process_;
};

class GoogleDocsProjectedReadTest : public GoogleDocsProjectionTest {};

TEST_F(GoogleDocsProjectedReadTest, TypingAtTheDocumentEndIsProvenByACheapLook) {
    adoptAuthoritativeRead();
    type(" now");
    host->clearRequests();
    const auto read = projectedRead(journal());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surface.draft, base + " now");
    EXPECT_EQ(read->surface.proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(read->surface.projectionBaseDraft, std::optional(base));
    EXPECT_TRUE(read->surface.canInject);
    EXPECT_EQ(read->surface.revisionId, 9u);
    EXPECT_TRUE(read->surface.readyPlacement());
    EXPECT_EQ(read->draftSource(), GoogleDocsDraftSource::verifiedAXDocumentText);
    ASSERT_TRUE(read->observation.selectionProjectionAnchor);
    EXPECT_EQ(read->observation.selectionProjectionAnchor->semanticEndUTF16Location(), units(base + " now"));
    EXPECT_EQ(read->observation.selectionProjectionAnchor->terminalMarkerIdentifier(),
              std::optional<std::string>(docsMarker));
    // The caret and the text twice each; no walk of the page.
    EXPECT_EQ(host->requestCount("text-target", "AXSelectedTextRange"), 2u);
    EXPECT_EQ(host->requestCount("text-target", "AXValue"), 2u);
    EXPECT_EQ(host->requestCount("web-area", "AXChildren"), 0u);
    EXPECT_EQ(host->requestCount("AXBoundsForRange"), 0u);
}

TEST_F(GoogleDocsProjectedReadTest, RefusesAProjectionThePageDoesNotShow) {
    adoptAuthoritativeRead();
    type(" now");
    EXPECT_FALSE(projectedRead(journal(1)));
    EXPECT_FALSE(projectedRead(journal(-1)));
    // A second look that saw the text move.
    const std::string raw = rawText();
    answerInTurn("text-target", "AXValue", stringsInTurn({raw, raw + " "}));
    EXPECT_FALSE(projectedRead(journal()));
    answerInTurn("text-target", "AXValue", stringsInTurn({raw}));
    EXPECT_TRUE(projectedRead(journal()));
    // The route and the surface must be the journal's.
    EXPECT_FALSE(core->projectedSuggestionSurfaceRead(*candidate, 9, journal(), "googleDocs.chrome:other", base, reader));
    EXPECT_FALSE(projectedRead(Buffer({.text = typedText, .surfaceID = surfaceID, .baseDraft = base, .isAppendOnlySinceBaseDraft = true, .projectedSelectionProof = journal().projectedSelectionProof()})));
}

// The proof's raw end must be the semantic end the page's marker declares; a proof without a
// marker holds only at the raw text's end, which on this page is past the marker.
TEST_F(GoogleDocsProjectedReadTest, HoldsOnlyAtTheRawEndTheMarkerDeclares) {
    adoptAuthoritativeRead();
    type(" now");
    const int64_t declared = *anchor->expectedRawAXSemanticEndLocation(units(base + " now"));
    const int64_t rawLength = units(rawText());
    struct Case {
        std::string name;
        int64_t rawEnd;
        bool markerless;
        bool holds;
    };
    const Case cases[] = {
        {"the declared end", declared, false, true},
        {"one unit before it", declared - 1, false, false},
        {"one unit after it", declared + 1, false, false},
        {"the raw end with the marker", rawLength, false, false},
        {"no marker at the declared end", declared, true, false},
        {"no marker at the raw end", rawLength, true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(projectedRead(journal(std::nullopt, std::nullopt, test.rawEnd, test.markerless)).has_value(),
                  test.holds);
    }
}

// A blank projection is refused before the page's text is read; a blank base stands for the
// whole projected draft.
TEST_F(GoogleDocsProjectedReadTest, ABlankDraftOrBase) {
    adoptAuthoritativeRead();
    type(" now");
    const int64_t caret = anchor->reportedSelectionUTF16Location() + units(" now");
    // Everything but the page's text agrees with the projection of `text` onto `onto`.
    const auto buffer = [&](const std::string& onto, const std::string& text) {
        return Buffer({.text = text, .surfaceID = surfaceID, .baseDraft = onto, .isAppendOnlySinceBaseDraft = true, .expectedDocumentID = "1AbC_dEf-123", .expectedDocumentTabID = "t.0", .projectedSelectionProof = GoogleDocsProjectedSelectionProof::make(surfaceID, units(onto + text), *anchor->expectedRawAXSemanticEndLocation(units(base + " now")), caret, anchor->terminalMarkerIdentifier())});
    };
    for (const std::string blank : {" \n", "\n\n "}) {
        host->clearRequests();
        EXPECT_FALSE(core->projectedSuggestionSurfaceRead(*candidate, 9, buffer(blank, " "), surfaceID, blank, reader));
        EXPECT_EQ(host->requestCount("text-target", "AXValue"), 0u);
    }
    const auto read = core->projectedSuggestionSurfaceRead(*candidate, 9, buffer("", base + " now"), surfaceID, "", reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surface.draft, base + " now");
    EXPECT_EQ(read->surface.projectionBaseDraft, std::optional(base + " now"));
}

TEST_F(GoogleDocsProjectedReadTest, ComparesTheRawPrefixAfterNormalizing) {
    for (const std::string invisible : {"\u00a0", "\u202f", "\u200b", "\ufeff"}) {
        SCOPED_TRACE(units(invisible));
        adoptAuthoritativeRead();
        // The page shows a no-break space where the journal has a space, or a zero-width
        // character where it has nothing; raw positions count what the page holds.
        const bool zeroWidth = invisible == "\u200b" || invisible == "\ufeff";
        const std::string shown = zeroWidth ? " no" + invisible + "w" : invisible + "now";
        type(shown);
        typedText = " now";
        const std::string projected = base + typedText;
        const Buffer buffer({.text = typedText, .surfaceID = surfaceID, .baseDraft = base, .isAppendOnlySinceBaseDraft = true, .expectedDocumentID = "1AbC_dEf-123", .expectedDocumentTabID = "t.0", .projectedSelectionProof = GoogleDocsProjectedSelectionProof::make(surfaceID, units(projected), anchor->rawAXSemanticEndUTF16Location() + units(shown), anchor->reportedSelectionUTF16Location() + units(shown), anchor->terminalMarkerIdentifier())});
        const auto read = core->projectedSuggestionSurfaceRead(*candidate, 9, buffer, surfaceID, base, reader);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->surface.draft, projected);
    }
}

TEST(GoogleDocsProjectedDraft, ProjectsOnlyAppendedTyping) {
    using Buffer = GoogleDocsScopedInputBuffer;
    using Core = GoogleDocsSurfaceAdapterCore;
    EXPECT_EQ(Core::projectedDraft(Buffer({.text = "typed"})), std::nullopt);
    EXPECT_EQ(Core::projectedDraft(Buffer({.text = " more", .baseDraft = "Base", .isAppendOnlySinceBaseDraft = true})),
              std::optional<std::string>("Base more"));
    EXPECT_EQ(Core::projectedDraft(Buffer({.text = "", .baseDraft = "Base"})), std::optional<std::string>("Base"));
    EXPECT_EQ(Core::projectedDraft(Buffer({.text = "x", .baseDraft = "Base"})), std::nullopt);
}

TEST_F(GoogleDocsProjectedReadTest, AuthoritativeInjectionReadAtTheReportedCaret) {
    openChrome();
    const auto range = *reader.textRangeAttribute("AXSelectedTextRange", candidate->element, 0.03f);
    const GoogleDocsTextRange caret{range.location, 0};
    const auto read = core->authoritativeInjectionSurfaceRead(*candidate, caret, surfaceID, 3, reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surface.draft, chromeDraft);
    EXPECT_EQ(read->surface.proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_FALSE(read->surface.projectionBaseDraft);
    EXPECT_TRUE(read->surface.canInject);
    EXPECT_TRUE(read->surface.readyPlacement());
    ASSERT_TRUE(read->observation.selectionProjectionAnchor);
    EXPECT_EQ(read->observation.selectionProjectionAnchor->terminalMarkerIdentifier(),
              std::optional<std::string>(docsMarker));
    EXPECT_FALSE(core->authoritativeInjectionSurfaceRead(*candidate, {caret.location, 1}, surfaceID, 3, reader));
    // A keystroke between the boundary text and the stability re-read.
    const std::string raw = rawText();
    host->clearRequests();
    core->authoritativeInjectionSurfaceRead(*candidate, caret, surfaceID, 3, reader);
    const size_t reads = host->requestCount("text-target", "AXValue");
    std::vector<ax::Answer> answers(reads - 1, ax::Answer::of(ax::Value::string(raw)));
    answers.push_back(ax::Answer::of(ax::Value::string(raw + " ")));
    answerInTurn("text-target", "AXValue", answers);
    EXPECT_FALSE(core->authoritativeInjectionSurfaceRead(*candidate, caret, surfaceID, 3, reader));
}

TEST_F(GoogleDocsProjectedReadTest, ProjectedInjectionStateHoldsOnlyUnderTheJournalsFence) {
    adoptAuthoritativeRead();
    type(" now");
    const int32_t process = freshDocsProcessIdentifier();
    SuggestionSurfaceState current = docsSurface(surfaceID, base + " now");
    current.proofKind = SuggestionSurfaceProofKind::projected;
    current.projectionBaseDraft = base;
    const auto caret = GoogleDocsTextRange{*anchor->expectedReportedSelectionLocation(units(base + " now")), 0};
    const auto state = [&](const SuggestionSurfaceState& rendered, GoogleDocsTextRange range, const Buffer& buffer) {
        return core->projectedInjectionSurfaceState(*candidate, range, surfaceID, 11, current, rendered, buffer, reader);
    };
    const auto injected = state(current, caret, journal(std::nullopt, process));
    ASSERT_TRUE(injected);
    EXPECT_EQ(injected->draft, base + " now");
    EXPECT_EQ(injected->revisionId, 11u);
    EXPECT_EQ(injected->proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(injected->projectionBaseDraft, std::optional(base));
    EXPECT_TRUE(injected->readyPlacement());

    // Another rendered draft, a caret one unit off, no process, or a keystroke since the read.
    EXPECT_FALSE(state(docsSurface(surfaceID, base), caret, journal(std::nullopt, process)));
    EXPECT_FALSE(state(current, {caret.location + 1, 0}, journal(std::nullopt, process)));
    EXPECT_FALSE(state(current, caret, journal()));
    captureKeystroke(process);
    EXPECT_FALSE(state(current, caret, journal(std::nullopt, process)));
}

// The projection expects the caret one unit further than the page reports it, where the
// document shows exactly the projected draft.
TEST_F(GoogleDocsProjectedReadTest, RenewsAProjectionThePageReportsElsewhere) {
    using Attempt = GoogleDocsProjectedProofRenewalAttempt;
    adoptAuthoritativeRead();
    type(" now");
    const int32_t process = freshDocsProcessIdentifier();
    SuggestionSurfaceState current = docsSurface(surfaceID, base + " now");
    current.proofKind = SuggestionSurfaceProofKind::projected;
    current.projectionBaseDraft = base;
    core->recordLiveCandidate(root(), *candidate);
    const auto renew = [&](const Buffer& buffer) {
        return core->projectedProofRenewalAttempt(root(), std::nullopt, 4, current, current, buffer, reader);
    };

    const auto available = renew(journal(1, process));
    const auto* renewed = available.as<Attempt::Available>();
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->read.surface.draft, base + " now");
    EXPECT_EQ(renewed->evidence.authoritativeReadOutcome, "verifiedAXObservation");
    EXPECT_EQ(renewed->evidence.exactDraftMatch, std::optional(true));
    EXPECT_EQ(renewed->evidence.expectedReportedSelectionUTF16Location,
              renewed->evidence.reportedSelectedRange.location + 1);

    // The caret where the projection expects it: nothing to renew.
    EXPECT_TRUE(renew(journal(std::nullopt, process)).is<Attempt::NotApplicable>());
    // A live proof, or no process.
    auto live = current;
    live.proofKind = SuggestionSurfaceProofKind::live;
    EXPECT_TRUE(core->projectedProofRenewalAttempt(root(), std::nullopt, 4, live, live, journal(1, process), reader)
                    .is<Attempt::NotApplicable>());
    EXPECT_TRUE(renew(journal(1)).is<Attempt::NotApplicable>());
    // A key captured before the renewal whose disposition is undecided.
    HostPhysicalInputCaptureFence::State::recordCapture(process);
    EXPECT_TRUE(renew(journal(1, process)).is<Attempt::NotApplicable>());
    HostPhysicalInputCaptureFence::State::recordDispositionResolved(process);

    // A key captured while the document is read cancels even an available read.
    host->modifyElement(processIdentifier, "text-target", [&](ax::SimulatedElement& node) {
        node.behaviour = std::make_shared<CapturesInputWhenRead>("AXValue", process);
    });
    const auto raced = renew(journal(1, process));
    const auto* cancelled = raced.as<Attempt::Cancelled>();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->reason, GoogleDocsProjectedProofRenewalCancellationReason::physicalInputFenceAdvanced);
    EXPECT_EQ(cancelled->evidence.authoritativeReadOutcome, "verifiedAXObservation");
    // Every key captured during the reads is decided, so that later tests see settled input.
    for (int decided = 0; decided < 16 && !HostPhysicalInputCaptureFence::snapshot(process).isSettled(); ++decided) {
        HostPhysicalInputCaptureFence::State::recordDispositionResolved(process);
    }
    ASSERT_TRUE(HostPhysicalInputCaptureFence::snapshot(process).isSettled());
    host->modifyElement(processIdentifier, "text-target", [](ax::SimulatedElement& node) { node.behaviour.reset(); });

    // A proof whose draft is not the journal's projection.
    auto other = current;
    other.draft = base + " nod";
    auto otherJournal = journal(1, process);
    EXPECT_TRUE(core->projectedProofRenewalAttempt(root(), std::nullopt, 4, other, other, otherJournal, reader)
                    .is<Attempt::NotApplicable>());
}

// The journal adopted the document end and journaled " now", which the page shows: the render
// is authorized on the projection. With the caret reported one unit behind, the proof fails
// while the journal's keystroke still awaits the host's settlement: retryable, not renewed.
TEST_F(GoogleDocsProjectedReadTest, AJournaledProjectionAuthorizesTheRender) {
    using Result = GoogleDocsChromeRenderSurfaceAuthorizationResult;
    adoptAuthoritativeRead();
    ScriptedDocsJournal journal;
    journal.scope.expectedDocumentID = "1AbC_dEf-123";
    journal.surfaceID = surfaceID;
    journal.start(base, anchor);
    journal.type(" now");
    type(" now");
    core->recordLiveCandidate(root(), *candidate);
    const auto snapshot = journal.journal.snapshot();
    ASSERT_TRUE(snapshot.projectedSelectionProof());
    SuggestionSurfaceState current = docsSurface(surfaceID, base + " now");
    current.proofKind = SuggestionSurfaceProofKind::projected;
    current.projectionBaseDraft = base;
    const auto authorized =
        core->renewingRenderSurfaceAuthorizationResult(root(), std::nullopt, 4, current, current, journal.journal, reader);
    ASSERT_TRUE(authorized.is<Result::Authorized>());
    EXPECT_EQ(authorized.as<Result::Authorized>()->authorization.surface.draft, base + " now");
    EXPECT_EQ(authorized.as<Result::Authorized>()->authorization.surface.proofKind, SuggestionSurfaceProofKind::projected);

    setRange("text-target", snapshot.projectedSelectionProof()->expectedReportedSelectionUTF16Location() - 1);
    const auto lagging =
        core->renewingRenderSurfaceAuthorizationResult(root(), std::nullopt, 4, current, current, journal.journal, reader);
    ASSERT_TRUE(lagging.is<Result::RetryableHostSettlement>());
    EXPECT_EQ(lagging.as<Result::RetryableHostSettlement>()->deferral.mutationFence, *snapshot.mutationFence());
}

// The journal settled " now", but its anchor was taken one unit ahead of the caret the page
// reports: the projection fails for good and is renewed from an authoritative read.
class GoogleDocsRenewedAuthorizationTest : public GoogleDocsProjectedReadTest {
protected:
    using Result = GoogleDocsChromeRenderSurfaceAuthorizationResult;

    void SetUp() override {
        adoptAuthoritativeRead();
        journal.scope.expectedDocumentID = "1AbC_dEf-123";
        journal.surfaceID = surfaceID;
        journal.start(base, GoogleDocsSelectionProjectionAnchor::make(
                                anchor->semanticEndUTF16Location(), anchor->rawAXSemanticEndUTF16Location(),
                                anchor->reportedSelectionUTF16Location() + 1, anchor->terminalMarkerIdentifier()));
        journal.type(" now");
        ASSERT_TRUE(journal.journal.authorizeDraftRead(journal.journal.draftReadRequirement()));
        type(" now");
        core->recordLiveCandidate(root(), *candidate);
        current = docsSurface(surfaceID, base + " now");
        current.proofKind = SuggestionSurfaceProofKind::projected;
        current.projectionBaseDraft = base;
    }
    Result authorize() {
        return core->renewingRenderSurfaceAuthorizationResult(root(), std::nullopt, 4, current, current,
                                                              journal.journal, reader);
    }
    int64_t expectedCaret() const {
        return journal.journal.snapshot().projectedSelectionProof()->expectedReportedSelectionUTF16Location();
    }

    ScriptedDocsJournal journal;
    SuggestionSurfaceState current;
};

TEST_F(GoogleDocsRenewedAuthorizationTest, AnAdoptedRenewalAuthorizesAFreshSnapshot) {
    const int64_t caret = anchor->reportedSelectionUTF16Location() + units(" now");
    ASSERT_EQ(expectedCaret(), caret + 1);
    const auto result = authorize();
    const auto* authorized = result.as<Result::Authorized>();
    ASSERT_TRUE(authorized);
    EXPECT_EQ(authorized->authorization.surface.draft, base + " now");
    EXPECT_EQ(authorized->authorization.processIdentifier, journal.process);
    // The journal adopted the read: its draft is authoritative and its projection expects the
    // caret where the page reports it.
    const auto snapshot = journal.journal.snapshot();
    EXPECT_EQ(snapshot.baseDraft(), std::optional(base + " now"));
    EXPECT_EQ(snapshot.text(), "");
    EXPECT_EQ(expectedCaret(), caret);
}

TEST_F(GoogleDocsRenewedAuthorizationTest, ARenewalTheJournalRefusesIsRejected) {
    // A keystroke the journal records while the renewal reads the page.
    host->modifyElement(processIdentifier, "text-target", [&](ax::SimulatedElement& node) {
        node.behaviour = std::make_shared<RunsWhenRead>("AXValue", [&, recorded = false]() mutable {
            if (!std::exchange(recorded, true)) journal.journal.record(GoogleDocsDraftMutation::insert("x"), std::nullopt);
        });
    });
    const int64_t expected = expectedCaret();
    EXPECT_EQ(authorize(), Result::definitiveRejected());
    // Nothing was adopted: the journal still projects its own anchor.
    const auto snapshot = journal.journal.snapshot();
    EXPECT_EQ(snapshot.baseDraft(), std::optional(base));
    EXPECT_EQ(snapshot.text(), " nowx");
    EXPECT_EQ(snapshot.projectedSelectionProof()->expectedReportedSelectionUTF16Location(), expected + 1);
}

// The Chrome host with a selection resolver that hands back no document text, or a boundary
// resolver that accepts no caret: what the authoritative read must then prove by itself.
class AlteredChromeHost final : public GoogleDocsSurfaceHost {
public:
    AlteredChromeHost(bool textlessResolution, bool refusesBoundary)
        : textlessResolution_(textlessResolution), refusesBoundary_(refusesBoundary) {}

    GoogleDocsBrowserKind browserKind() const override { return chrome_.browserKind(); }
    const GoogleDocsCandidateAccessPlanning& candidateAccess() const override { return chrome_.candidateAccess(); }
    GoogleDocsSurfaceTruthMode truthMode() const override { return chrome_.truthMode(); }
    const GoogleDocsSelectionResolving& selectionResolver() const override {
        return textlessResolution_ ? static_cast<const GoogleDocsSelectionResolving&>(textless_)
                                   : chrome_.selectionResolver();
    }
    const GoogleDocsBoundaryResolving& boundaryResolver() const override {
        return refusesBoundary_ ? static_cast<const GoogleDocsBoundaryResolving&>(refusing_) : chrome_.boundaryResolver();
    }
    const GoogleDocsPlacementReading& placementReader() const override { return chrome_.placementReader(); }
    GoogleDocsInjectionMode injectionMode() const override { return chrome_.injectionMode(); }

private:
    class TextlessResolver final : public GoogleDocsSelectionResolving {
    public:
        GoogleDocsSelectionResolution resolve(const Candidate& candidate, GoogleDocsTextRange reported,
                                              const AXReading<AXUIElement>& reader) const override {
            auto resolution = chrome_.resolve(candidate, reported, reader);
            resolution.rawAXDocumentText.reset();
            return resolution;
        }

    private:
        GoogleDocsChromeSelectionResolver chrome_;
    };
    class RefusingBoundary final : public GoogleDocsBoundaryResolving {
    public:
        GoogleDocsBoundaryResolution boundaryResolution(const Candidate& candidate,
                                                        const GoogleDocsSelectionResolution& selection,
                                                        const GoogleDocsDraftRead& draftRead,
                                                        const GoogleDocsPlacementRead& placementRead,
                                                        const AXReading<AXUIElement>& reader) const override {
            return chrome_.boundaryResolution(candidate, selection, draftRead, placementRead, reader);
        }
        GoogleDocsBoundaryResolution readinessBoundaryResolution(const Candidate& candidate,
                                                                 const GoogleDocsSelectionResolution& selection,
                                                                 const GoogleDocsReadableDocumentText& readableText,
                                                                 const std::optional<SuggestionPlacement>& placement,
                                                                 const AXReading<AXUIElement>& reader) const override {
            return chrome_.readinessBoundaryResolution(candidate, selection, readableText, placement, reader);
        }
        bool acceptsTerminalBoundary(const Candidate&, std::string_view, int64_t, const std::optional<std::string>&,
                                     const std::optional<SuggestionPlacement>&,
                                     const AXReading<AXUIElement>&) const override {
            return false;
        }

    private:
        GoogleDocsBoundaryResolver chrome_{GoogleDocsBrowserKind::chrome};
    };

    bool textlessResolution_;
    bool refusesBoundary_;
    GoogleDocsChromeSurfaceHost chrome_;
    TextlessResolver textless_;
    RefusingBoundary refusing_;
};

class GoogleDocsAuthoritativeInjectionReadTest : public GoogleDocsProjectedReadTest {
protected:
    void open(bool textlessResolution, bool refusesBoundary) {
        openChrome();
        core.emplace(std::make_shared<AlteredChromeHost>(textlessResolution, refusesBoundary),
                     std::make_shared<GoogleDocsLiveCandidateCache>());
        found();
        caret = {reader.textRangeAttribute("AXSelectedTextRange", candidate->element, 0.03f)->location, 0};
    }
    std::optional<GoogleDocsSuggestionSurfaceRead> read() {
        return core->authoritativeInjectionSurfaceRead(*candidate, caret, surfaceID, 3, reader);
    }

    GoogleDocsTextRange caret;
};

// The text before the marker's line break is followed by more text, yet the marker authorized
// at the semantic end decides alone: the boundary resolver is never needed.
TEST_F(GoogleDocsAuthoritativeInjectionReadTest, AnAuthorizedMarkerAcceptsAMidLineText) {
    open(false, true);
    const auto semanticEnd = static_cast<int64_t>(units(chromeDraft));
    EXPECT_EQ(GoogleDocsComposeCurrentness::textBoundaryKind(rawText(), {semanticEnd, 0}, false),
              GoogleDocsComposeBoundaryKind::midLine);
    const auto accepted = read();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->surface.draft, chromeDraft);
}

// Without the resolver's text the document is read directly three times: the draft, the
// boundary and the stability check; the last two must agree.
TEST_F(GoogleDocsAuthoritativeInjectionReadTest, ReadsTheDocumentDirectlyWithoutResolverText) {
    open(false, false);
    host->clearRequests();
    ASSERT_TRUE(read());
    const size_t withResolverText = host->requestCount("text-target", "AXValue");
    open(true, false);
    host->clearRequests();
    const auto direct = read();
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->surface.draft, chromeDraft);
    const size_t reads = host->requestCount("text-target", "AXValue");
    EXPECT_EQ(reads, withResolverText + 2);

    const std::string raw = rawText();
    struct Case {
        std::string name;
        ax::Answer stability;
        bool accepted;
    };
    const auto text = [](const std::string& value) { return ax::Answer::of(ax::Value::string(value)); };
    const Case cases[] = {
        {"all three agree", text(raw), true},
        {"typing before the stability read", text(raw + " "), false},
        {"a failed stability read", ax::Answer::failing(ax::cannotComplete), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<ax::Answer> answers(reads - 1, text(raw));
        answers.push_back(test.stability);
        answerInTurn("text-target", "AXValue", answers);
        EXPECT_EQ(read().has_value(), test.accepted);
    }
}

}  // namespace
}  // namespace corvaline::testing
