#include "Application/Runtime/Pipeline/Diagnostics/DiagnosticSuggestionOutputExecutor.h"

#include "Diagnostics/DevelopmentDiagnostics.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

Async<SuggestionRenderResult> DiagnosticSuggestionOutputExecutor::render(SuggestionDisplayPlan plan,
                                                                         SuggestionSurfaceState surfaceProof,
                                                                         std::shared_ptr<SuggestionRenderCommit> commit) {
    co_return co_await renderer_->render(std::move(plan), std::move(surfaceProof), std::move(commit));
}

Async<bool> DiagnosticSuggestionOutputExecutor::clear(SuggestionDisplayPlan plan,
                                                      std::shared_ptr<SuggestionClearCommit> commit) {
    co_return co_await renderer_->clear(std::move(plan), std::move(commit));
}

Async<bool> DiagnosticSuggestionOutputExecutor::clearSuggestion(std::optional<std::string> surfaceID,
                                                                std::shared_ptr<SuggestionClearCommit> commit) {
    co_return co_await renderer_->clearSuggestion(std::move(surfaceID), std::move(commit));
}

Async<SuggestionInjectionResult> DiagnosticSuggestionOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    SuggestionAuthorizedInjection forwarded = injection;
    const SuggestionInjectionResult result =
        co_await injector_->inject(std::move(forwarded), std::move(surfaceProof), std::move(renderedSurfaceProof),
                                   std::move(postAuthorization), std::move(shouldContinue));
    const auto fields = [&] {
        DevelopmentDiagnosticFields map;
        for (auto& [key, value] : injectionFields(injection, result)) map.emplace(key, value);
        return map;
    };
    DevelopmentDiagnostics::shared().recordEvent("output.injection", "output", std::nullopt, appBundleId_, fields,
                                                 false, false);
    co_return result;
}

DiagnosticSuggestionOutputExecutor::DiagnosticFields DiagnosticSuggestionOutputExecutor::injectionFields(
    const SuggestionAuthorizedInjection& injection, const SuggestionInjectionResult& result) {
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    std::string completionKind = "notAttempted";
    if (result.succeeded()) {
        completionKind = "posted";
    } else if (result.posted()) {
        completionKind = "postedThenFailed";
    } else if (result.attempted()) {
        completionKind = "attemptedBeforePostFailed";
    }
    return {
        {"surfaceID", injection.surfaceID()},
        {"revisionId", std::to_string(injection.revisionId())},
        {"displayID", std::to_string(injection.displayID())},
        {"injected", flag(result.succeeded())},
        {"posted", flag(result.posted())},
        {"attempted", flag(result.attempted())},
        {"completionKind", completionKind},
        {"reason", result.reason()},
        {"textToInjectLength", std::to_string(text::graphemeCount(injection.textToInject()))},
    };
}

}  // namespace corvaline
