#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposerStructureExtractor.h"

namespace corvaline {

const std::set<std::string>& GmailComposerStructureExtractor::responseControlClasses() {
    static const std::set<std::string> classes{"J-JN-M-I", "J-J5-Ji", "Un", "L3"};
    return classes;
}

std::string GmailComposerStructureExtractor::Read::subject(GmailComposerOwnershipProof ownership) const {
    switch (ownership) {
        case GmailComposerOwnershipProof::unknown: return responseSubject.value_or(standaloneSubject.value_or(""));
        case GmailComposerOwnershipProof::standaloneNewMessage: return standaloneSubject.value_or("");
        case GmailComposerOwnershipProof::response: return responseSubject.value_or("");
    }
    return {};
}

}  // namespace corvaline
