#pragma once

// The menu-bar popover's content as a widget, 318 points wide: draws MenuBarView's content and
// draws it again one turn after a change of what it shows. Building it is the popover coming on
// screen (the runtime variant refreshes the statistics). It takes the keyboard focus when shown:
// Ctrl+, and Ctrl+Q act while it has it, and Escape closes the popover. Main thread.

#include <optional>
#include <vector>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

#include "Application/UI/MenuBar/MenuBarView.h"

class QAbstractButton;

namespace corvaline {

class MenuBarViewWidget final : public QWidget {
public:
    explicit MenuBarViewWidget(MenuBarView view, QWidget* parent = nullptr);
    ~MenuBarViewWidget() override;

    const MenuBarView& view() const { return view_; }
    const MenuBarContent& content() const { return content_; }
    // Draws the current content now (normally one turn after a change).
    void refresh();

    // The shown buttons, for tests: the primary button and the command rows, top to bottom.
    QAbstractButton* primaryButton() const { return primaryButton_; }
    const std::vector<QAbstractButton*>& commandButtons() const { return commandButtons_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRefresh();
    void runShortcut(const char* shortcut);

    MenuBarView view_;
    MenuBarContent content_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;
    std::optional<MenuBarView::Inputs> shownInputs_;
    QWidget* shown_ = nullptr;
    QAbstractButton* primaryButton_ = nullptr;
    std::vector<QAbstractButton*> commandButtons_;
};

}  // namespace corvaline
