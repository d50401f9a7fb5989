#pragma once

// The About page as a widget: identity card, version, legal links and the rights line.
// Main thread.

class QWidget;

namespace corvaline {

QWidget* makeAboutSettingsPane(QWidget* parent = nullptr);

}  // namespace corvaline
