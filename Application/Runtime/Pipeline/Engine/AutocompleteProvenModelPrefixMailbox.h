#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "AutoComplete/Session/AutocompleteModelChunk.h"
#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

// Carries a running request's proven prefixes from the model's thread to the pipeline. Only the
// newest prefix is kept: while the session does not want progress, prefixes are remembered but
// not delivered; once it does, the newest is delivered at once. The stream holds at most one
// undelivered prefix. offer, setInterested and finish may be called from any thread.
class AutocompleteProvenModelPrefixMailbox final {
public:
    AutocompleteProvenModelPrefixMailbox();

    AutocompleteProvenModelPrefixMailbox(const AutocompleteProvenModelPrefixMailbox&) = delete;
    AutocompleteProvenModelPrefixMailbox& operator=(const AutocompleteProvenModelPrefixMailbox&) = delete;

    void offer(const AutocompleteProvenModelPrefix& prefix);
    void setInterested(bool interested);
    // Later calls are ignored; the consumer still receives a prefix already buffered.
    void finish();

    const AsyncStream<AutocompleteProvenModelPrefix>& stream() const { return stream_; }

private:
    using Ends = std::pair<AsyncStream<AutocompleteProvenModelPrefix>, AsyncStream<AutocompleteProvenModelPrefix>::Continuation>;
    explicit AutocompleteProvenModelPrefixMailbox(Ends ends);

    AsyncStream<AutocompleteProvenModelPrefix> stream_;
    AsyncStream<AutocompleteProvenModelPrefix>::Continuation continuation_;
    Mutex lock_;
    std::optional<AutocompleteProvenModelPrefix> latest_ GUARDED_BY(lock_);
    bool isInterested_ GUARDED_BY(lock_) = false;
    bool isFinished_ GUARDED_BY(lock_) = false;
};

}  // namespace corvaline
