#include "Apps/Notes/NotesApp.h"

namespace corvaline {

// Notes keeps a draft truth on its one surface adapter: its app builds reads and executor over it
// (Runtime/NotesRuntimeApp.h).
SupportedApp NotesApp::row() {
    return {.id = "notes",
            .displayName = "Notes",
            .host = RuntimeHostID::notes,
            .hostBundleId = bundleId,
            .hostDisplayName = "Notes",
            .runtimeAdapterID = "notes.nativeMac",
            .diagnosticNamespace = "notes",
            .makeApp = &NotesApp::runtimeApp};
}

}  // namespace corvaline
