#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlay.h"

#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlayLayout.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayLayout.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <string>

namespace corvaline {

GoogleDocsGhostTextOverlay::GoogleDocsGhostTextOverlay(bool requiresConcreteFontSize, std::string_view,
                                                       std::string_view)
    : panelLifecycle_(PanelLifecycle::make()), requiresConcreteFontSize_(requiresConcreteFontSize) {}

GoogleDocsGhostTextOverlay::~GoogleDocsGhostTextOverlay() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (const auto panel = panelLifecycle_->activePanel()) panel->orderOut();
    panelLifecycle_->setActivePanel(nullptr);
}

std::optional<GoogleDocsGhostTextOverlay::Show> GoogleDocsGhostTextOverlay::prepareShow(
    std::string_view text, const SuggestionPlacement& placement) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!placement.fontSize) return std::nullopt;
    const auto fonts =
        AppKitSuggestionFontResolver::resolve(placement.fontName, placement.fontSize, placement.lineHeight);
    if (!fonts) return std::nullopt;
    const auto& font = fonts->renderedFont;
    auto placed = AppKitGhostTextOverlayLayout::placeText(text, font, placement);
    if (!placed) return std::nullopt;
    auto panel = std::move(placed->panel);

    // The panel sits on whole points; the offsets move the text back to the pixel-aligned caret.
    const auto metrics = GoogleDocsGhostTextOverlayLayout::drawingMetrics(placed->measuredSize, font,
                                                                          {{placed->dx, placed->dy}, placed->contentSize});
    panel->setContent(desktop::PanelText{.text = std::string(text),
                                         .font = font,
                                         .color = GoogleDocsGhostTextOverlayStyle::textColor(),
                                         .drawRect = metrics.drawRect});
    panel->setNeedsDisplay();

    std::weak_ptr<NativeMacGhostTextDisplaying> weak = weak_from_this();
    return Show([weak, panel = std::move(panel)]() -> bool {
        CORVALINE_ASSERT_MAIN_THREAD();
        const auto overlay = std::static_pointer_cast<GoogleDocsGhostTextOverlay>(weak.lock());
        if (!overlay) return false;
        overlay->panelLifecycle_->orderInReplacingActivePanel(panel);
        return true;
    });
}

bool GoogleDocsGhostTextOverlay::show(std::string_view text, const SuggestionPlacement& placement) {
    const auto prepared = prepareShow(text, placement);
    return prepared && (*prepared)();
}

GoogleDocsGhostTextOverlay::Hide GoogleDocsGhostTextOverlay::prepareHide() {
    return panelLifecycle_->prepareHide([](desktop::Panel& panel) { panel.orderOut(); });
}

void GoogleDocsGhostTextOverlay::hide() { prepareHide()(); }

}  // namespace corvaline
