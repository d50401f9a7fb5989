#pragma once

#include "Diagnostics/DeferredDiagnosticValue.h"
#include "Diagnostics/DevelopmentDiagnosticSpan.h"
#include "Diagnostics/ProductAutocompleteHealthSummary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

template <class T>
class NoDestructor;

struct DevelopmentDiagnosticEvent;

// Structured development diagnostics: dotted event names with string-to-string fields,
// timed spans and per-app health summaries.
//
// Recording is off in this application: every operation is callable from any thread,
// never blocks, records nothing, and never evaluates a deferred argument (the field
// maps and the span budget are callables, as for DiagnosticLog). What it does compute
// are the compact snapshots, which reduce user text to its length so that no text of
// the user ever enters a diagnostic.
class DevelopmentDiagnostics final {
public:
    // The one instance, created on first use and never destroyed, so that diagnostics
    // stay usable while the process tears down.
    static DevelopmentDiagnostics& shared();

    DevelopmentDiagnostics(const DevelopmentDiagnostics&) = delete;
    DevelopmentDiagnostics& operator=(const DevelopmentDiagnostics&) = delete;

    bool isRecordingEnabled() const noexcept { return false; }
    bool usesCompactTextSnapshots() const noexcept { return false; }

    // "[text length=N]" with N the number of characters (grapheme clusters) of the text.
    std::string compactTextSnapshot(std::string_view text) const;

    // "[text parts=P totalLength=L]".
    std::string compactTextCollectionSnapshot(int64_t partCount, int64_t totalLength) const;

    // The same identifier on every call: traces are not numbered while recording is off.
    std::string nextTraceId(std::string_view prefix) const;

    template <class Budget, class Fields>
        requires DeferredDiagnosticValue<Budget, std::optional<double>> &&
            DeferredDiagnosticValue<Fields, DevelopmentDiagnosticFields>
                std::shared_ptr<DevelopmentDiagnosticSpan> beginSpan(
                    std::string_view /*name*/, std::string_view /*subsystem*/,
                    std::optional<std::string_view> /*traceId*/,
                    std::optional<std::string_view> /*appBundleId*/, Budget&& /*budgetMs*/,
                    Fields&& /*fields*/)
    const {
        return std::make_shared<DevelopmentDiagnosticSpan>();
    }

    template <class Fields>
        requires DeferredDiagnosticValue<Fields, DevelopmentDiagnosticFields>
    void recordEvent(std::string_view /*name*/, std::string_view /*subsystem*/,
                     std::optional<std::string_view> /*traceId*/,
                     std::optional<std::string_view> /*appBundleId*/, Fields&& /*fields*/,
                     bool /*includeResource*/, bool /*forceSnapshot*/) const noexcept {}

    void record(const DevelopmentDiagnosticEvent& /*event*/) const noexcept {}
    void startNewRun(std::string_view /*reason*/) const noexcept {}
    void finishRun(std::string_view /*reason*/) const noexcept {}
    void flush() const noexcept {}

    // No summary is ever produced.
    std::optional<ProductAutocompleteHealthSummary> productAutocompleteHealthSummary(
        std::optional<std::string_view> /*appBundleId*/) const {
        return std::nullopt;
    }

private:
    friend class NoDestructor<DevelopmentDiagnostics>;
    DevelopmentDiagnostics() = default;
};

}  // namespace corvaline
