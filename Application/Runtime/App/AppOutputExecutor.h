#pragma once

// An app's output executor in its two roles: one object that draws the suggestion and types it.

#include <memory>

#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"

namespace corvaline {

struct AppOutputExecutor {
    std::shared_ptr<SuggestionSurfaceRendering> renderer;
    std::shared_ptr<SuggestionSurfaceInjecting> injector;

    template <class Executor>
    static AppOutputExecutor of(const std::shared_ptr<Executor>& executor) {
        return AppOutputExecutor{.renderer = executor, .injector = executor};
    }
};

}  // namespace corvaline
