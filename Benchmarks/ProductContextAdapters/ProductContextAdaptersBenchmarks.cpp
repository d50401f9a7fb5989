#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Apps/Gmail/Product/GmailEmailProductAdapter.h"
#include "Apps/Notes/Product/NotesPlainTextProductAdapter.h"
#include "Apps/Slack/Product/SlackChatProductAdapter.h"
#include "WritingAdapters/EmailWritingAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Every surface read of a product pays one contract call; these are the heavy cases.

std::string words(int count, const std::string& prefix) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        text += prefix + std::to_string(index);
    }
    return text;
}

// A Slack thread reply over 8 messages of 40 words each. The second argument makes every
// word non-ASCII ("é"), which takes the full Character segmentation instead of the ASCII path.
void slackThreadReply(benchmark::State& state) {
    const std::string accent = state.range(0) ? "\u00E9" : "";
    SlackContextObservationEvidence observation{.blocks = {}, .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()};
    for (int rank = 8; rank >= 1; --rank) {
        observation.blocks.push_back({.rawTextFragments = {words(20, "a" + accent), ",", words(20, "b" + accent)},
                                      .authorEvidence = SlackContextAuthorEvidence::explicit_({rank % 2 ? "Ann Lee" : "Bo"}),
                                      .proximityRank = rank});
    }
    const SlackSurfaceProductContract contract{
        .surfaceID = "slack:1",
        .revisionId = 1,
        .compose = {.draft = words(30, "d" + accent),
                    .hostEvidence = {.description = "Reply to thread in #general", .windowTitle = "general (Channel)"}},
        .contextEvidence = SurfaceContextEvidence<SlackContextObservationEvidence>::proven(
            observation, {.continuityProof = SurfaceContextContinuityProof{"thread"}})};
    const SlackChatProductAdapter adapter;
    for (auto _ : state) benchmark::DoNotOptimize(adapter.chatContract(contract));
}
BENCHMARK(slackThreadReply)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A Gmail inline reply to a 250-word message, measured by the e-mail writing adapter.
void gmailReply(benchmark::State& state) {
    const GmailSurfaceProductContract contract{
        .surfaceID = "gmail:1",
        .revisionId = 1,
        .surroundingContextObservationRevision = 1,
        .subject = "Re: " + words(8, "s"),
        .userDraft = words(60, "d"),
        .priorMessageContextEvidence = SurfaceContextEvidence<std::vector<ContextTextBlock>>::proven(
            {{.text = words(250, "m"), .speakerLabel = "Ann Lee", .proximityRank = 1}},
            {.continuityProof = SurfaceContextContinuityProof{"thread"}}),
        .responseModeProof = GmailResponseModeProof::unknown,
        .composerPresentation = GmailComposerPresentation::inlineResponse,
        .composerOwnershipProof = GmailComposerOwnershipProof::response};
    const GmailEmailProductAdapter adapter(std::make_shared<EmailWritingAdapter>());
    for (auto _ : state) benchmark::DoNotOptimize(adapter.emailContract(contract));
}
BENCHMARK(gmailReply)->Unit(benchmark::kMicrosecond);

// A 5,000-word note in paragraphs of 50 words.
std::string longNote() {
    std::string text;
    for (int paragraph = 0; paragraph < 100; ++paragraph) {
        text += words(50, std::string("p").append(std::to_string(paragraph)).append("w"));
        text += '\n';
    }
    return text + "Last line";
}

// Every read cuts a new frame (reads alternate between two notes).
void notesRebuild(benchmark::State& state) {
    const std::string draft = longNote();
    const NotesSurfaceProductContract a{.surfaceID = "notes:a", .revisionId = 1, .userDraft = draft};
    const NotesSurfaceProductContract b{.surfaceID = "notes:b", .revisionId = 1, .userDraft = draft};
    const NotesPlainTextProductAdapter adapter;
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.plainTextContract(flip ? a : b));
        flip = !flip;
    }
}
BENCHMARK(notesRebuild)->Unit(benchmark::kMicrosecond);

// Typing and deleting one character at the end: every read reuses the frame.
void notesReuse(benchmark::State& state) {
    const std::string draft = longNote();
    const NotesSurfaceProductContract shorter{.surfaceID = "notes:a", .revisionId = 1, .userDraft = draft};
    const NotesSurfaceProductContract longer{.surfaceID = "notes:a", .revisionId = 2, .userDraft = draft + "s"};
    const NotesPlainTextProductAdapter adapter;
    adapter.plainTextContract(shorter);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.plainTextContract(flip ? shorter : longer));
        flip = !flip;
    }
}
BENCHMARK(notesReuse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
