#pragma once

// The last proven editor of one browser process, kept so that a read re-proves it with a few
// short reads instead of discovering it again. The one entry is guarded by a mutex taken only to
// copy, compare or assign it: the live reads run on the main thread while structural discovery
// records from a background task. Every removal names the entry it read, so a read that worked
// on an old copy never removes an entry recorded after it started.

#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <optional>
#include <string>

namespace corvaline {

// The candidate a read uses, with the identity of the cache entry that holds it (none when the
// candidate is not cached).
struct GoogleDocsLiveCandidateRead {
    AXUIElement root;
    GoogleDocsFocusedEditableFinder::FocusedEditableCandidate candidate;
    std::optional<std::string> cacheIdentity;
};

class GoogleDocsLiveCandidateCache final {
public:
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;

    struct Entry {
        std::string cacheIdentity;  // a random UUID minted with the entry
        AXUIElement root;           // the browser application's root the candidate was found under
        Candidate candidate;
        std::string documentID;
        std::string documentTabID;
        std::string surfaceID;
    };

    GoogleDocsLiveCandidateCache() = default;
    GoogleDocsLiveCandidateCache(const GoogleDocsLiveCandidateCache&) = delete;
    GoogleDocsLiveCandidateCache& operator=(const GoogleDocsLiveCandidateCache&) = delete;

    // A copy of the entry when it was found under the same root.
    std::optional<Entry> snapshot(const AXUIElement& root) const;
    // A copy of whatever is stored.
    std::optional<Entry> storedEntry() const;
    bool hasEntry() const;

    // Stores only into an empty cache; true when stored.
    bool recordIfEmpty(Entry entry);
    // Replaces whatever is stored.
    void record(Entry entry);

    // Empties the cache only when it still holds that entry.
    void clear(const Entry& entry);
    // None is false without taking the lock; true only when the stored entry had the identity.
    bool clear(const std::optional<std::string>& cacheIdentity);
    // Forgets the entry whose Office-file discovery a rejected document-end proof calls into
    // question; true when the entry was removed.
    bool clearOfficeEditingDiscovery(const GoogleDocsTerminalBoundaryRejection& rejection,
                                     const std::optional<std::string>& cacheIdentity, const Candidate& candidate);
    void removeEntry();

private:
    mutable Mutex lock;
    std::optional<Entry> stored GUARDED_BY(lock);
};

}  // namespace corvaline
