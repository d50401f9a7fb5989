#pragma once

// What an app's product adapter factory is given and gives back (its row's `makeProductAdapter`):
// the writing adapter of the row's writing kind, and the closure that makes the prompt contract.
// Apart from the pipeline (AppProductPipeline.h), so that an app's pipeline parts compile without
// it. Main thread only.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <variant>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Platform/Core/CaseVariant.h"
#include "WritingAdapters/ChatWritingAdapter.h"
#include "WritingAdapters/EmailWritingAdapter.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

namespace corvaline {

// The writing adapter of one writing kind, which the product adapter also measures with.
struct AppWritingAdapter {
    CaseVariant<std::shared_ptr<const ChatWritingAdapter>, std::shared_ptr<const EmailWritingAdapter>,
                std::shared_ptr<const PlainTextWritingAdapter>>
        adapter;

    static AppWritingAdapter of(AppWritingKind kind);

    // The adapter of the app's own kind. Only the app's product adapter factory asks, with the
    // kind its row names: another kind is a wiring fault, and the process stops.
    template <class WritingAdapter>
    const std::shared_ptr<const WritingAdapter>& as() const {
        const auto* writing = std::get_if<std::shared_ptr<const WritingAdapter>>(&adapter);
        if (!writing) {
            std::fputs("corvaline: a product adapter was given another writing kind's adapter\n", stderr);
            std::abort();
        }
        return *writing;
    }
};
extern template class CaseVariant<
    std::shared_ptr<const ChatWritingAdapter>, std::shared_ptr<const EmailWritingAdapter>,
    std::shared_ptr<const PlainTextWritingAdapter>>;

// The app's product context adapter and writing adapter, as the closure that turns the app's
// product read into the prompt contract.
struct AppProductAdapter {
    WritingContractMaker makeWritingContract;
};

}  // namespace corvaline
