#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsContextTextExtractor.h"

namespace corvaline {

TeamsContextTextExtractor::MessageCollectionResult TeamsContextTextExtractor::assemble(const Gathered& gathered,
                                                                                      bool stoppedAtCapacity) {
    if (gathered.recognizedMessageNodeCount < 1) return Reason::unsupportedStructure;
    Collected collected{.blocks = {}, .stoppedAtCapacity = stoppedAtCapacity};
    bool passedUnreadContent = false;
    for (const auto& key : gathered.orderedTimestamps) {
        const auto& parts = gathered.partsByTimestamp.at(key);
        if (!parts.contentWasRead) {
            // An author without its content: only the capacity may have cut the rest off.
            if (!stoppedAtCapacity) return Reason::unsupportedStructure;
            passedUnreadContent = true;
            continue;
        }
        if (passedUnreadContent) return Reason::unsupportedStructure;
        collected.blocks.push_back(TeamsContextTextBlock{
            .kind = parts.kind,
            .rawAuthorFragments = parts.rawAuthorFragments.value_or(std::vector<std::string>{}),
            .rawContentFragments = parts.rawContentFragments.value_or(std::vector<std::string>{}),
            .frame = parts.frame,
            .proximityRank = static_cast<int64_t>(collected.blocks.size()) + 1});
    }
    if (stoppedAtCapacity && collected.blocks.empty()) return Reason::unsupportedStructure;
    return collected;
}

}  // namespace corvaline
