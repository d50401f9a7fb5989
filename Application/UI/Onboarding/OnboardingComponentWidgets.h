#pragma once

// The onboarding components as widgets: each builder lays out one component value exactly as
// it computes its looks. The caller owns the returned widget (through `parent`).

#include <QtWidgets/QWidget>

#include "Application/UI/Onboarding/OnboardingComponents.h"

namespace corvaline::views {

QWidget* makeStepRow(const OnboardingStepRow& row, QWidget* parent = nullptr);
// The page's header over `content`, in a scroll view whose background shows the window's.
QWidget* makePage(const OnboardingPage& page, QWidget* content, QWidget* parent = nullptr);
QWidget* makeWelcomeMetric(const WelcomeMetric& metric, QWidget* parent = nullptr);
QWidget* makePermissionCard(const PermissionCard& card, QWidget* parent = nullptr);
QWidget* makeInstructionStep(const InstructionStep& step, QWidget* parent = nullptr);
QWidget* makeChatBubble(const ChatBubble& bubble, QWidget* parent = nullptr);
QWidget* makeDemoChecklistRow(const DemoChecklistRow& row, QWidget* parent = nullptr);
QWidget* makeReadyRow(const ReadyRow& row, QWidget* parent = nullptr);
QWidget* makeInlineStatus(const OnboardingInlineStatus& status, QWidget* parent = nullptr);

}  // namespace corvaline::views
