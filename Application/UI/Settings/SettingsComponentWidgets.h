#pragma once

// The settings components as widgets: each builder lays out one component value exactly as it
// describes itself. Builders that take widgets (a pane's children, a section's rows, a row's
// trailing view) take ownership of them. Pages that need more than the standard rows (a search
// field, an expandable entry, a form) build those themselves and put them in a section.

#include <optional>
#include <vector>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>

#include "Application/UI/Settings/SettingsComponents.h"
#include "Application/UI/ViewWidgets.h"

namespace corvaline::views {

// A button drawn without bezel or background: its layout's children are its label and the
// whole padded rectangle is the hit area. A fill (a rounded rectangle) only when one is set.
class PlainButton final : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent = nullptr);
    void setFill(std::optional<ViewColor> fill, double radius);
    std::optional<ViewColor> fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ViewColor> fill_;
    double radius_ = 0;
};

// The switch of a toggle row, at the small control size. A click asks for the other position
// and changes nothing by itself; the row is rebuilt with the position the page then holds.
class SettingsSwitch final : public QAbstractButton {
public:
    SettingsSwitch(const SettingsToggleRow& row, QWidget* parent = nullptr);
    bool isOn() const { return isOn_; }
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isOn_ = false;
};

// The title block and `children` (normally sections), 22 points apart in a leading column at
// most 560 points wide, in a vertical scroll view over `detailBackground`.
QScrollArea* makeSettingsPane(const SettingsPane& pane, const std::vector<QWidget*>& children, QWidget* parent = nullptr);
QScrollArea* makeSettingsPane(const SettingsPaneContent& content, QWidget* parent = nullptr);
// The title, a card holding `rows`, and the footer when there is one.
QWidget* makeSettingsSection(const SettingsSection& section, const std::vector<QWidget*>& rows, QWidget* parent = nullptr);
QWidget* makeSettingsSection(const SettingsSectionContent& content, QWidget* parent = nullptr);
QWidget* makeSettingsCard(const std::vector<QWidget*>& rows, QWidget* parent = nullptr);
QWidget* makeSettingsCardDivider(QWidget* parent = nullptr);
QWidget* makeSettingsRow(const SettingsRow& row, QWidget* parent = nullptr);
QWidget* makeSettingsStatusHeader(const SettingsStatusHeader& header, QWidget* parent = nullptr);
// `trailing` stands in for the row's own trailing value when given.
QWidget* makeSettingsToggleRow(const SettingsToggleRow& row, QWidget* trailing = nullptr, QWidget* parent = nullptr);
QWidget* makeSettingsInfoRow(const SettingsInfoRow& row, QWidget* trailing = nullptr, QWidget* parent = nullptr);
QWidget* makeSettingsActionRow(const SettingsActionRow& row, QWidget* parent = nullptr);
QWidget* makeSettingsBadge(const SettingsBadge& badge, QWidget* parent = nullptr);
QWidget* makeSettingsTrailing(const SettingsTrailing& trailing, QWidget* parent = nullptr);

// The system font at `points` with a weight (13.5 medium, 22 semibold).
QFont weightedFont(double points, QFont::Weight weight);
QFont weightedStyleFont(TextStyle style, QFont::Weight weight);

}  // namespace corvaline::views
