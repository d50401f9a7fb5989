#pragma once

// Mounts the practice field into the Demo page: builds the field with its settings and the
// page's handlers, tells the page one main-thread turn later that the field is ready (only when
// it was not dismantled meanwhile), and tells it once when the field goes away.
//
//     OnboardingTutorialTextViewRepresentable field{.initialText = demo->initialText(), ...};
//     auto coordinator = field.makeCoordinator();
//     auto* view = field.makeNSView(*coordinator, page);   // owned by `page`
//     ...
//     OnboardingTutorialTextViewRepresentable::dismantleNSView(*view, *coordinator);
//
// Main thread.

#include <functional>
#include <memory>
#include <string>

#include <QtGui/QFont>

namespace corvaline {

class OnboardingTutorialGhostBuffer;
class OnboardingTutorialNSTextView;

struct OnboardingTutorialTextViewRepresentable {
    // The text container's inset from the field's edges, width by height, and the padding a
    // line keeps inside the container at each end: the first character stands 17 points from
    // the field's leading edge and the first line 10 points below its top.
    static constexpr double textContainerInsetWidth = 12;
    static constexpr double textContainerInsetHeight = 10;
    static constexpr double lineFragmentPadding = 5;

    using Handler = std::function<void()>;
    using TextViewHandler = std::function<void(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView)>;

    class Coordinator final {
    public:
        std::weak_ptr<OnboardingTutorialGhostBuffer> textView;
        bool isMounted = false;
        TextViewHandler onTextViewReady;
        TextViewHandler onTextViewRemoved;
    };

    std::string initialText;
    std::string placeholder;
    QFont font;
    bool isEditable = true;
    Handler onAcceptRequested;
    Handler onDismissed;
    Handler onTypedWhileGhostShown;
    std::function<void(const std::string& text)> onTextChanged;
    Handler onFocused;
    TextViewHandler onTextViewReady;
    TextViewHandler onTextViewRemoved;

    std::shared_ptr<Coordinator> makeCoordinator() const { return std::make_shared<Coordinator>(); }
    // The field over a new buffer, owned by `parent`; the ready notification follows one turn later.
    OnboardingTutorialNSTextView* makeNSView(const std::shared_ptr<Coordinator>& coordinator, QWidget* parent) const;
    // Editability, placeholder and handlers; the text and the font stay as created.
    void updateNSView(OnboardingTutorialNSTextView& view, Coordinator& coordinator) const;
    static void dismantleNSView(OnboardingTutorialNSTextView& view, Coordinator& coordinator);

private:
    void installHandlers(OnboardingTutorialGhostBuffer& textView) const;
};

}  // namespace corvaline
