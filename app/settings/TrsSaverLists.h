#pragma once

#include <string>
#include <vector>

// The sections and property lists of the three windows' savers.
inline constexpr char kMainFormSaverSection[] = "MainForm.rsPropSaver";
inline constexpr char kOptionsFormSaverSection[] = "OptionsForm.rsPropSaver";
inline constexpr char kOverlayFormSaverSection[] = "OverlayFormrsPropSaver";

// Main window: 41 entries; it also stores its placement (position, size, state).
const std::vector<std::string>& ZQ_MainFormSaverEntries();
// Options dialog: 200 entries, four of them user properties; it stores its
// placement but restores only the size.
const std::vector<std::string>& ZQ_OptionsFormSaverEntries();
// Subject window: nothing, and no placement.
const std::vector<std::string>& ZQ_OverlayFormSaverEntries();
