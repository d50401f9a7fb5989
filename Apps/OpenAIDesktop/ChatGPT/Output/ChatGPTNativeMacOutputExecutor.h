#pragma once

// Draws suggestions at the caret of the ChatGPT composer of the OpenAI desktop app and types
// accepted text into it, on the caret-moving native executor template: the composer is read
// again before drawing and before typing, every screen change goes through the coordinator's
// one-shot commits, and the caret goes to the end of the draft first unless the live composer
// and both proofs are live, on one surface, with byte-equal drafts.

#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTGhostTextOverlay.h"
#include "SurfaceAdapters/Output/CaretMovingOutputExecutorTemplate.h"

#include <memory>
#include <string>

namespace corvaline {

class ChatGPTNativeMacOutputExecutor final
    : public CaretMovingOutputExecutorTemplate<ChatGPTNativeMacOutputExecutor, ChatGPTNativeMacSurfaceAdapter,
                                               ChatGPTGhostTextDisplaying, ChatGPTNativeMacInjectionTarget,
                                               ChatGPTCaretPositioning> {
public:
    using CaretMovingOutputExecutorTemplate::make;

    // The runtime's form (the ChatGPT runtime passes its host's bundle identifier): the ChatGPT overlay
    // in the desktop scope, the positioner, the default render read and the adapter's target.
    static std::shared_ptr<ChatGPTNativeMacOutputExecutor> make(ChatGPTNativeMacSurfaceAdapter surfaceAdapter,
                                                                std::string diagnosticAppBundleId,
                                                                std::shared_ptr<const NativeTextInjecting> textInjector,
                                                                RootProvider rootProvider);

    static GhostTextRenderDiagnostics::Scope diagnosticScope(std::string appBundleId);

    // The adapter's injection target: the composer read again without transcript.
    static InjectionTargetProvider standardInjectionTargetProvider(ChatGPTNativeMacSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    ChatGPTNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class CaretMovingOutputExecutorTemplate<ChatGPTNativeMacOutputExecutor, ChatGPTNativeMacSurfaceAdapter,
                                                        ChatGPTGhostTextDisplaying, ChatGPTNativeMacInjectionTarget,
                                                        ChatGPTCaretPositioning>;
extern template class NativeMacOutputExecutorTemplate<ChatGPTNativeMacOutputExecutor, ChatGPTNativeMacSurfaceAdapter,
                                                      ChatGPTGhostTextDisplaying, ChatGPTNativeMacInjectionTarget>;

}  // namespace corvaline
