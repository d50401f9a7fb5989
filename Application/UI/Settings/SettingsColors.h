#pragma once

// The settings window's palette. Each colour is a named system colour (at an opacity), so every
// page follows a change between light and dark appearance.

#include "Application/UI/ViewColor.h"

namespace corvaline::SettingsColors {

// Behind the whole settings view and its shell.
inline constexpr ViewColor windowBackground{ViewColor::Role::windowBackground, 1};
// Behind each page's scroll area (the same value, its own name).
inline constexpr ViewColor detailBackground{ViewColor::Role::windowBackground, 1};
inline constexpr ViewColor sidebarBackground{ViewColor::Role::underPageBackground, 0.72};
inline constexpr ViewColor sidebarSelection{ViewColor::Role::primary, 0.13};
inline constexpr ViewColor cardBackground{ViewColor::Role::controlBackground, 0.82};
// Fills that must stand out from a card.
inline constexpr ViewColor elevatedCardBackground{ViewColor::Role::controlBackground, 1};
// Card dividers and the line between sidebar and detail.
inline constexpr ViewColor divider{ViewColor::Role::separator, 0.7};
// A card's outline.
inline constexpr ViewColor subtleStroke{ViewColor::Role::primary, 0.07};

}  // namespace corvaline::SettingsColors
