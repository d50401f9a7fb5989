#pragma once

// The page the settings window shows for each tab, built afresh every time the page is shown
// (and, for the support page, every time its mode changes), so page-local state starts empty on
// each visit. Each page plugs in here; a page gets the view, whose environment holds the shared
// objects it observes and through which the support page reads and writes its mode. The
// support page is built for the mode of the moment: a change of mode (its own "Back", a sidebar
// click, a destination, a draft) builds it again; a draft that arrives while the report form is
// shown does not, the form takes it from AppState itself.
// Main thread.

#include <memory>

#include "Application/UI/Settings/SettingsTab.h"

class QWidget;

namespace corvaline {

class SettingsView;

QWidget* makeSettingsPage(SettingsTab tab, const std::shared_ptr<SettingsView>& view, QWidget* parent = nullptr);

}  // namespace corvaline
