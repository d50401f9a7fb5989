#pragma once

// Pieces the settings pages share beyond the standard components, and the constant pages.

#include <string_view>

#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace corvaline::views {

// A push button labelled with a symbol's glyph and a title.
QPushButton* symbolButton(std::string_view symbol, std::string_view title, QWidget* parent = nullptr);

// The Suggestions page: the two shortcut rows with their key caps and the four behaviour rows.
QScrollArea* makeSuggestionsSettingsPane(QWidget* parent = nullptr);

}  // namespace corvaline::views
