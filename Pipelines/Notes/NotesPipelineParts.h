#pragma once

// The product adapter factory of the Notes row: Notes' product context adapter over the plain-text
// writing adapter; the writing-ready event carries the adapter's context diagnostics.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct NotesPipelineParts {
    NotesPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
