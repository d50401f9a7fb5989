#pragma once

#include <functional>
#include <memory>
#include <string>

namespace corvaline {

// What one paste into Safari did, shared by the acceptance that pasted and the proof task that
// later gives the user's pasteboard back. Main thread only.
class GoogleDocsSafariPasteInjectionResult final {
public:
    using RestorePasteboard = std::function<void()>;

    // Both key events were posted; the restore puts the user's pasteboard back.
    static std::shared_ptr<GoogleDocsSafariPasteInjectionResult> posted(std::string pastedText,
                                                                        RestorePasteboard restorePasteboard);
    // Nothing was posted; the pasteboard was already handed back (or never touched).
    static std::shared_ptr<GoogleDocsSafariPasteInjectionResult> failed(std::string reason);

    bool succeeded() const { return succeeded_; }
    // Empty on failure.
    const std::string& pastedText() const { return pastedText_; }
    const std::string& reason() const { return reason_; }
    bool hasRestorePasteboardHandler() const { return static_cast<bool>(restorePasteboardHandler_); }
    bool didRestorePasteboard() const { return didRestorePasteboard_; }

    // Runs the restore at most once, whoever asks first.
    void restorePasteboard();

    GoogleDocsSafariPasteInjectionResult(bool succeeded, std::string pastedText, std::string reason,
                                         RestorePasteboard restorePasteboard);

private:
    bool succeeded_;
    std::string pastedText_;
    std::string reason_;
    RestorePasteboard restorePasteboardHandler_;
    bool didRestorePasteboard_ = false;
};

}  // namespace corvaline
