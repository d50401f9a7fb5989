#include "Apps/OpenAIDesktop/Codex/Extraction/CodexSurfaceContractsReadExecutor.h"

#include "Platform/Core/NoDestructor.h"

#include <string>

namespace corvaline {

CodexSurfaceContractsReadExecutor::CodexSurfaceContractsReadExecutor()
    : queue_(std::string(queueLabel), SerialQueue::ownThread) {}

CodexSurfaceContractsReadExecutor& CodexSurfaceContractsReadExecutor::shared() {
    static NoDestructor<CodexSurfaceContractsReadExecutor> executor;
    return *executor;
}

}  // namespace corvaline
