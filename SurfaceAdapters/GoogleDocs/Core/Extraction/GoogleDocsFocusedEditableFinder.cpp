#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"

#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

GoogleDocsFocusedEditableFinder::CancellationCheck GoogleDocsFocusedEditableFinder::currentTaskCancellation() {
    return [] { return isCurrentTaskCancelled(); };
}

}  // namespace corvaline
