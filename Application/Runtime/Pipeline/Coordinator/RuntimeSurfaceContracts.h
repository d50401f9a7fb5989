#pragma once

// What one full read of an app's focused field brought back, as the runtime carries it: the
// engine's view of the field, and the app's product read behind a small interface. The runtime
// (coordinator, adapter, engine) is compiled once for every app and never learns the app's
// product contract type; only the app's own pieces (its product's writing contract, its
// diagnostics) look inside, through `as<C>()`.
//
// A product read is immutable once made and may be shared between threads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

template <class C>
class RuntimeProductReadOf;

class RuntimeProductRead {
public:
    using Fields = std::map<std::string, std::string>;

    virtual ~RuntimeProductRead() = default;

    // The product's surface and revision: the contract's own where it names them, else the
    // engine's surface it was read with.
    virtual const std::string& surfaceID() const = 0;
    virtual uint64_t revisionId() const = 0;
    // The read's diagnostic fields beside the engine's surface it came with. User text enters
    // them only as its length.
    virtual Fields diagnosticFields(const SuggestionSurfaceState& surface) const = 0;
    // The same app's read with an equal contract.
    virtual bool equals(const RuntimeProductRead& other) const = 0;

    // The app's own contract; nothing when the read is another app's.
    template <class C>
    const C* as() const {
        const auto* typed = dynamic_cast<const RuntimeProductReadOf<C>*>(this);
        return typed ? &typed->contract() : nullptr;
    }
};

struct RuntimeSurfaceContracts {
    // Never null in a read a surface adapter made.
    std::shared_ptr<const RuntimeProductRead> product;
    SuggestionSurfaceState suggestionSurface;

    bool operator==(const RuntimeSurfaceContracts& other) const {
        if (!(suggestionSurface == other.suggestionSurface)) return false;
        if (!product || !other.product) return product == other.product;
        return product == other.product || product->equals(*other.product);
    }
};

}  // namespace corvaline
