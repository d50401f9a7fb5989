#pragma once

// The Support page as a widget: the overview, or the report page (Back to Support over the
// report form) while the mode is reportIssue. The form and its widget live as long as the
// report page is shown; leaving it discards the text, the screenshots and the result.
//
//     SupportSettingsPaneWidget page(appState, binding);   // binding: the settings window's mode
//     page.refresh();                                       // after the mode changed
//
// The page writes the mode through the binding and draws it again only when refresh() is
// called: the settings window builds the page afresh for a new mode instead.
//
// Main thread.

#include <memory>

#include "Application/UI/Settings/ReportIssuePane.h"
#include "Application/UI/Settings/SupportSettingsPane.h"

#include <QtWidgets/QWidget>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace corvaline {

class ReportIssuePaneWidget;

class SupportSettingsPaneWidget final : public QWidget {
public:
    // `formDependencies` go to every report form the page makes; an absent image picker is
    // the toolkit's file dialog.
    SupportSettingsPaneWidget(std::shared_ptr<AppState> appState, SettingsSupportModeBinding mode,
                              ReportIssuePane::Dependencies formDependencies = {}, QWidget* parent = nullptr);

    SettingsSupportMode shownMode() const { return shownMode_; }
    // The overview's row (null on the report page) and the report page's parts (null on the overview).
    QAbstractButton* reportIssueRow() const { return reportIssueRow_; }
    QPushButton* backButton() const { return backButton_; }
    ReportIssuePaneWidget* reportForm() const { return reportForm_; }

    // Shows the page of the binding's mode, when it is not the one shown.
    void refresh();

private:
    void rebuild();

    SupportSettingsPane pane_;
    ReportIssuePane::Dependencies formDependencies_;
    SettingsSupportMode shownMode_ = SettingsSupportMode::overview;
    QVBoxLayout* layout_ = nullptr;
    QWidget* page_ = nullptr;
    QAbstractButton* reportIssueRow_ = nullptr;
    QPushButton* backButton_ = nullptr;
    ReportIssuePaneWidget* reportForm_ = nullptr;
};

}  // namespace corvaline
