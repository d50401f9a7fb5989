#pragma once

// The page the settings window shows for each tab, built afresh every time the page is shown
// (and, for the support page, every time its mode changes), so page-local state starts empty on
// each visit. Each page plugs in here; a page gets the view, whose environment holds the shared
// objects it observes and through which the support page reads and writes its mode.
// Main thread.

#include <memory>

#include "Application/UI/Settings/SettingsTab.h"

class QWidget;

namespace corvaline {

class SettingsView;

QWidget* makeSettingsPage(SettingsTab tab, const std::shared_ptr<SettingsView>& view, QWidget* parent = nullptr);

}  // namespace corvaline
