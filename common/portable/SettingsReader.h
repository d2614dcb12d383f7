#pragma once
// Reading the settings record from the text of "holter.ini" (platform-free).
#include "common/ComplexTypes.h"
#include "framework/portable/IniText.h"

// The section of every settings key.
inline constexpr wchar_t kSettingsSection[] = L"options";

// Fills the fields of the settings record from the section "options" in the reader's order;
// a missing or unreadable value gives the key's default. HViewType and CorrectProbeli are left
// as they are. "FilterType" and "new_reg" outside 0..255 are treated as unreadable (default 0).
void ReadSettingsFromIni(const TIniText& ini, TSettings& settings);
