#pragma once

// What the web products served inside Chrome and Safari whose page is read as a whole field share
// as apps of the native runtime (Gmail, ChatGPT in a browser): a product owns a key only while the
// page the router observed in its own browser process is one of the product's pages, and every
// read and output goes through the page observation the router bound last. Each reset from
// outside empties that binding before the runtime resets, so nothing is read or typed until the
// router binds a fresh page. The plain routing decisions decline: a browser product is never
// chosen by bundle identifier alone. A product adds only its reads, its product and its keys.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/App/RuntimeApp.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationBinding.h"

namespace corvaline {

class BrowserPageApp : public RuntimeApp {
public:
    using PageCheck = bool (*)(std::string_view url);

    BrowserPageApp(const SupportedApp& row, PageCheck isProductPage);

    // Handle only when the snapshot observed this process of the target browser, the browser is
    // the app's, the page could be read and the page check accepts its URL.
    static RuntimeAdapterRoutingDecision decision(std::optional<int32_t> eventProcessIdentifier,
                                                  const std::string& targetBundleId, const std::string& appBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot, PageCheck isProductPage);

    const std::shared_ptr<BrowserHostObservationBinding>& browserHostObservationBinding() const { return binding_; }
    // The bound page's URL, when the binding holds a readable page.
    static std::optional<std::string> routeURL(const BrowserHostObservationBinding& binding);
    std::optional<std::string> routeURL() const { return routeURL(*binding_); }
    // None while the runtime serves no process; else the browser's application element while the
    // bound observation still validates for it.
    const std::function<std::optional<AXUIElement>()>& executorRootProvider() const { return executorRootProvider_; }
    std::function<std::optional<std::string>()> routeURLProvider() const;

    std::optional<AXUIElement> root(int32_t processIdentifier) override { return binding_->validatedRoot(processIdentifier); }
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override {
        processTarget_->processIdentifier = processIdentifier;
    }
    bool hostObservationIsCurrent(int32_t processIdentifier) const override { return binding_->isCurrent(processIdentifier); }

    using RuntimeApp::routingDecision;
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&) const override { return RuntimeAdapterRoutingDecision::skip; }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
    bool routesByBrowserPage() const override { return true; }
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decision(event.targetProcessIdentifier, targetBundleId, appBundleId_, snapshot, isProductPage_);
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decision(refresh.targetProcessIdentifier(), targetBundleId, appBundleId_, snapshot, isProductPage_);
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decision(event.targetProcessIdentifier, targetBundleId, appBundleId_, snapshot, isProductPage_);
    }
    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override { binding_->bind(snapshot.observation); }
    void clearBrowserHostObservation() override { binding_->clear(); }
    Async<std::unique_ptr<RuntimeAppAftermath>> willReset(std::optional<std::string> surfaceID) override;

private:
    std::string appBundleId_;
    PageCheck isProductPage_;
    std::shared_ptr<BrowserHostObservationBinding> binding_;
    std::shared_ptr<RuntimeAXProcessTarget> processTarget_;
    std::function<std::optional<AXUIElement>()> executorRootProvider_;
};

}  // namespace corvaline
