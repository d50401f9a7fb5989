#pragma once

#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceHost.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceHost.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <memory>
#include <optional>
#include <string>

namespace corvaline::testing {

// The document ends of both browsers read through the reading core of their host: Chrome's
// Calibri document end and Safari's Word document end, each with its trailing marker.
class GoogleDocsSurfaceReadTest : public GoogleDocsPageTest {
protected:
    using Core = GoogleDocsSurfaceAdapterCore;
    using Buffer = GoogleDocsScopedInputBuffer;

    // Chrome: "Quarterly notes", then a last paragraph of two visual lines.
    static inline const std::string chromeDraft =
        "Quarterly notes\nNext steps for the launch review: confirm the date with the design team and ask the sales "
        "lead to share the notes";
    // Safari: the text area keeps a space before the line break.
    static inline const std::string safariDraft = "Quarterly notes \nNext steps";

    void openChrome(std::string_view fixture = "calibri-document-end.json") {
        kind = GoogleDocsBrowserKind::chrome;
        core.emplace(std::make_shared<GoogleDocsChromeSurfaceHost>(), std::make_shared<GoogleDocsLiveCandidateCache>());
        if (processIdentifier != 0) desktop.terminate(processIdentifier);
        launch("Chrome/" + std::string(fixture));
        found();
    }
    void openSafari() {
        kind = GoogleDocsBrowserKind::safari;
        auto safari = std::make_shared<GoogleDocsSafariSurfaceHost>();
        safariHost = safari;
        core.emplace(safari, std::make_shared<GoogleDocsLiveCandidateCache>());
        if (processIdentifier != 0) desktop.terminate(processIdentifier);
        launch("Safari/word-document-end.json");
        // Safari's page draws the caret after "Next steps", 120 points into the page.
        setFrame("caret", {200, 300, 2, 15});
        found();
    }
    void found() {
        candidate = core->focusedLiveCandidate(root(), std::nullopt, reader);
        ASSERT_TRUE(candidate);
        surfaceID = core->surfaceID(*candidate);
    }

    void setFrame(std::string_view id, const SuggestionRect& frame) {
        host->setAttribute(processIdentifier, id, "AXPosition", ax::Answer::of(ax::Value::point({frame.x, frame.y})));
        host->setAttribute(processIdentifier, id, "AXSize", ax::Answer::of(ax::Value::size({frame.width, frame.height})));
    }
    void remove(std::string_view id, std::string_view attribute) {
        host->modifyElement(processIdentifier, id,
                            [&](ax::SimulatedElement& node) { node.attributes.erase(std::string(attribute)); });
    }
    std::string textElement() const { return kind == GoogleDocsBrowserKind::chrome ? "text-target" : "text-area"; }
    std::string rawText() const { return *reader.stringAttribute("AXValue", element(textElement()), 0.03f); }

    // The journal of this surface after typing `typed` onto the rest of `draft`, which the page
    // already shows.
    Buffer typedOnto(const std::string& draft, const std::string& typed) const {
        return Buffer({.text = typed,
                       .surfaceID = surfaceID,
                       .baseDraft = draft.substr(0, draft.size() - typed.size()),
                       .isAppendOnlySinceBaseDraft = true});
    }

    std::optional<GoogleDocsComposeFacts> facts(const Buffer& buffer = Buffer::empty(),
                                                std::optional<GoogleDocsTextRange> prevalidated = std::nullopt) {
        return core->facts(*candidate, 7, buffer, prevalidated, false, reader);
    }

    GoogleDocsBrowserKind kind = GoogleDocsBrowserKind::chrome;
    std::optional<Core> core;
    std::shared_ptr<GoogleDocsSafariSurfaceHost> safariHost;
    std::optional<Candidate> candidate;
    std::string surfaceID;
};

}  // namespace corvaline::testing
