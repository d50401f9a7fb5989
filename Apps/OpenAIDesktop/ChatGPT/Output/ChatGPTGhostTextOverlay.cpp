#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTGhostTextOverlay.h"

#include <utility>

namespace corvaline {

ChatGPTGhostTextOverlay::ChatGPTGhostTextOverlay(GhostTextRenderDiagnostics::Scope diagnosticScope)
    : AppKitRendererGhostTextOverlay(AppKitGhostTextOverlayRenderer::make(configuration(std::move(diagnosticScope)))) {}

AppKitGhostTextOverlayRenderer::Configuration ChatGPTGhostTextOverlay::configuration(
    GhostTextRenderDiagnostics::Scope diagnosticScope) {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = std::move(diagnosticScope),
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::bottomIntegral};
}

}  // namespace corvaline
