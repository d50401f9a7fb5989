#include "Diagnostics/DevelopmentDiagnostics.h"

#include "Platform/Core/NoDestructor.h"

#include "Platform/Core/UnicodeText.h"

#include <string>

namespace corvaline {

DevelopmentDiagnostics& DevelopmentDiagnostics::shared() {
    // Deliberately never destroyed: code that runs during process teardown may still log.
    static NoDestructor<DevelopmentDiagnostics> instance;
    return *instance;
}

std::string DevelopmentDiagnostics::compactTextSnapshot(std::string_view text) const {
    return "[text length=" + std::to_string(text::graphemeCount(text)) + "]";
}

std::string DevelopmentDiagnostics::compactTextCollectionSnapshot(int64_t partCount,
                                                                  int64_t totalLength) const {
    return "[text parts=" + std::to_string(partCount) +
           " totalLength=" + std::to_string(totalLength) + "]";
}

std::string DevelopmentDiagnostics::nextTraceId(std::string_view prefix) const {
    return std::string(prefix) + "-release";
}

}  // namespace corvaline
