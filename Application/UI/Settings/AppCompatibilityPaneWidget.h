#pragma once

// The Apps page as a widget: the search field, and the list of supported apps rebuilt one turn
// after the search or the expanded row changes (the field itself stays, keeping its focus).
//
//     AppCompatibilityPaneWidget page(std::make_shared<AppCompatibilityPane>(appState));
//
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvaline {

class AppCompatibilityPane;

class AppCompatibilityPaneWidget final : public QWidget {
public:
    explicit AppCompatibilityPaneWidget(std::shared_ptr<AppCompatibilityPane> pane, QWidget* parent = nullptr);
    ~AppCompatibilityPaneWidget() override;

    const std::shared_ptr<AppCompatibilityPane>& pane() const { return pane_; }
    QLineEdit* searchField() const { return searchField_; }
    // The row button of a listed row; null when the row is not listed.
    QAbstractButton* rowButton(std::string_view id) const;
    // The expanded row's Report Issue button; null while no listed row is expanded.
    QPushButton* reportButton() const { return reportButton_; }
    // The text shown instead of rows; null while rows are listed.
    QLabel* emptyListLabel() const { return emptyListLabel_; }

    // Rebuilds the list now (normally one turn after a change).
    void refresh();

private:
    void scheduleRefresh();

    std::shared_ptr<AppCompatibilityPane> pane_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;
    QLineEdit* searchField_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    std::vector<std::pair<std::string, QAbstractButton*>> rowButtons_;
    QPushButton* reportButton_ = nullptr;
    QLabel* emptyListLabel_ = nullptr;
    // The expanded row last drawn; a newly expanded one fades its detail in.
    std::optional<std::string> shownExpandedID_;
};

}  // namespace corvaline
