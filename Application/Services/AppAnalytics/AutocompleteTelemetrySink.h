#pragma once

namespace corvaline {

// What autocomplete tells product analytics: content-free counts only, never any text.
// The autocomplete pipeline reports writing activity and a suggestion becoming visible.
class AutocompleteTelemetrySink {
public:
    virtual ~AutocompleteTelemetrySink() = default;

    // The user typed in a supported app.
    virtual void recordWritingActivity() = 0;
    // A suggestion became visible.
    virtual void recordSuggestionShown() = 0;
};

// Counts nothing: the pipeline's sink when it is given none, and the onboarding demo's.
class NoOpAutocompleteTelemetrySink final : public AutocompleteTelemetrySink {
public:
    void recordWritingActivity() override {}
    void recordSuggestionShown() override {}
};

}  // namespace corvaline
