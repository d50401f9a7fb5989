#pragma once

#include <map>
#include <string>
#include <string_view>

namespace corvaline {

// What one injection did. Every constructor turns an empty reason into
// "unknown"; the memberwise one also implies posted from succeeded and
// attempted from either. Diagnostic fields are accepted and not kept.
class SuggestionInjectionResult {
public:
    using DiagnosticFields = std::map<std::string, std::string>;

    SuggestionInjectionResult(bool attempted, bool posted, bool succeeded, std::string reason,
                              const DiagnosticFields& diagnosticFields = {});

    static SuggestionInjectionResult posted(std::string reason, const DiagnosticFields& diagnosticFields = {});
    static SuggestionInjectionResult notAttempted(std::string reason, const DiagnosticFields& diagnosticFields = {});
    static SuggestionInjectionResult failedBeforePosting(std::string reason, bool attempted,
                                                         const DiagnosticFields& diagnosticFields = {});
    static SuggestionInjectionResult failedAfterPosting(std::string reason,
                                                        const DiagnosticFields& diagnosticFields = {});

    // The executor started to inject.
    bool attempted() const { return attempted_; }
    // At least the first keyboard event or paste reached the app.
    bool posted() const { return posted_; }
    // The whole text was injected.
    bool succeeded() const { return succeeded_; }
    // Short lowerCamelCase reason, never empty.
    const std::string& reason() const { return reason_; }

    // "posted", "postedThenFailed", "attemptedBeforePostFailed" or "notAttempted".
    std::string_view completionKind() const;

    bool operator==(const SuggestionInjectionResult& other) const;

private:
    struct Flags {
        bool attempted;
        bool posted;
        bool succeeded;
    };
    SuggestionInjectionResult(Flags flags, std::string reason);

    bool attempted_;
    bool posted_;
    bool succeeded_;
    std::string reason_;
};

}  // namespace corvaline
