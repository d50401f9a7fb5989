#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"

namespace corvaline {

// Wraps an output executor: every call and result passes through unchanged, and each injection
// gets a diagnostic field set (user text reduced to its length) for the development diagnostics,
// which record nothing in this application. Main thread only.
class DiagnosticSuggestionOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    using DiagnosticFields = std::vector<std::pair<std::string, std::string>>;

    template <class Executor>
        requires std::is_base_of_v<SuggestionSurfaceRendering, Executor> &&
            std::is_base_of_v<SuggestionSurfaceInjecting, Executor>
            DiagnosticSuggestionOutputExecutor(const std::shared_ptr<Executor>& executor, std::string appBundleId)
            : renderer_(executor), injector_(executor), appBundleId_(std::move(appBundleId)) {}

        const std::string& appBundleId() const { return appBundleId_; }

        Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                             std::shared_ptr<SuggestionRenderCommit> commit) override;
        Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
        Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                    std::shared_ptr<SuggestionClearCommit> commit) override;
        Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                                SuggestionSurfaceState renderedSurfaceProof,
                                                std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                                std::function<bool()> shouldContinue) override;

        // The fields of one injection, in their fixed order.
        static DiagnosticFields injectionFields(const SuggestionAuthorizedInjection& injection,
                                                const SuggestionInjectionResult& result);

    private:
        std::shared_ptr<SuggestionSurfaceRendering> renderer_;
        std::shared_ptr<SuggestionSurfaceInjecting> injector_;
        std::string appBundleId_;
};

}  // namespace corvaline
