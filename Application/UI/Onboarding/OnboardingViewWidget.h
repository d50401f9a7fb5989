#pragma once

// The onboarding window's content as a widget: the step rail, the page of the current step and
// the footer, laid out from an OnboardingView. One turn after any of its state or its view
// models change, the parts whose looks changed are drawn again, and only those: the page is
// built when the step changes and then follows its step's state in place (the Access page's
// card, the Model page's download, the Demo page's practice), so a re-check that finds what the
// last one found draws nothing. The Demo page's practice field lives as long as the page is
// shown. A new page slides in with a fade from the trailing edge after a forward move, from the
// leading edge after Back (0.28 s, ease-in-out).
// Return presses the forward button, Ctrl+Left goes back.
//
//     OnboardingViewWidget window(OnboardingView::make());
//     window.view()->setOnClose([&window] { window.close(); });
//     window.show();
//
// Main thread.

#include <memory>
#include <optional>
#include <vector>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Application/UI/Onboarding/OnboardingComponents.h"
#include "Application/UI/Onboarding/OnboardingView.h"
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

#include "Application/UI/Onboarding/OnboardingTutorialTextViewRepresentable.h"

class QPushButton;
class QLabel;
class QVBoxLayout;

namespace corvaline {

class ActiveDownloadProgressBarWidget;
class OnboardingPageHost;
class OnboardingView;
class OnboardingTutorialNSTextView;

class OnboardingViewWidget final : public QWidget {
public:
    static constexpr std::string_view title = "Welcome to Corvaline";

    explicit OnboardingViewWidget(std::shared_ptr<OnboardingView> view, QWidget* parent = nullptr);
    ~OnboardingViewWidget() override;

    const std::shared_ptr<OnboardingView>& view() const { return view_; }
    // The footer's buttons and error line, the practice field (null off the Demo page).
    QPushButton* backButton() const { return backButton_; }
    QPushButton* forwardButton() const { return forwardButton_; }
    QLabel* accessErrorLabel() const { return accessErrorLabel_; }
    OnboardingTutorialNSTextView* practiceField() const { return practiceField_; }
    QWidget* pageWidget() const { return page_; }

    // Rebuilds what changed now (normally one turn after a change).
    void refresh();
    // The window's size: the view asks for no more than its minimum, 780 x 600.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Return in the practice field is the window's default action too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // The window's own keys: Return forward, Ctrl+Left back.
    bool handleKey(QKeyEvent* event);
    void rebuildRail();
    void rebuildFooter();
    void rebuildPage();
    void rebuildDemoState();
    void rebuildModelState();
    void rebuildAccessState();
    void dismantlePracticeField();
    QWidget* welcomeContent();
    QWidget* accessContent();
    QWidget* modelContent();
    QWidget* demoContent();
    QWidget* readyContent();
    OnboardingTutorialTextViewRepresentable practiceFieldDescription() const;

    std::shared_ptr<OnboardingView> view_;
    std::vector<SubscriptionToken> subscriptions_;
    bool refreshScheduled_ = false;
    int shownPage_ = -1;

    // What the rail, the footer and the Access page last drew; the same again draws nothing.
    struct FooterLook {
        std::optional<std::string> errorLine;
        bool showsBack = false;
        OnboardingForwardButton forward;
        bool operator==(const FooterLook&) const = default;
    };
    struct AccessLook {
        bool isGranted = false;
        std::string buttonLabel;
        bool showsInstructions = false;
        bool operator==(const AccessLook&) const = default;
    };
    std::vector<OnboardingStepRow> shownRail_;
    std::optional<FooterLook> shownFooter_;
    std::optional<AccessLook> shownAccess_;

    QWidget* rail_ = nullptr;
    QVBoxLayout* railRows_ = nullptr;
    QVBoxLayout* mainColumn_ = nullptr;
    OnboardingPageHost* pageHost_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* accessErrorLabel_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* forwardButton_ = nullptr;

    // The Demo page's parts that follow the practice.
    struct Slot {
        QVBoxLayout* host = nullptr;
        QWidget* content = nullptr;
        void replace(QWidget* next);
    };
    // The Model page's parts that follow the download (the bar animates its fill).
    Slot modelHeader_;
    ActiveDownloadProgressBarWidget* modelBar_ = nullptr;
    Slot modelDetail_;
    Slot modelError_;
    // The Access page's card and instructions, which follow the permission.
    Slot accessState_;

    QWidget* demoCard_ = nullptr;
    Slot demoHeader_;
    Slot demoChecklist_;
    Slot demoStatusLine_;
    OnboardingTutorialNSTextView* practiceField_ = nullptr;
    std::shared_ptr<OnboardingTutorialTextViewRepresentable::Coordinator> practiceCoordinator_;
};

}  // namespace corvaline
