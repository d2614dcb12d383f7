#pragma once
// Shared procedures of the complex: reading the settings file and loading the translatable
// reference texts.
#include <string>

// Texts of this unit, translatable through the section "TH_Common_Proc" of the language file.
extern std::wstring SboText; // key "Sbo", default "СБОЙ"
extern std::wstring MetText; // key "Met", default "МЕТКА"
extern std::wstring NnnText; // key "nnn", default "н"
extern std::wstring SssText; // key "sss", default "с"

// Sets the process-wide number format ("." and a blank) and fills CommonSettings from
// ExeDir + "Settings\holter.ini"; a missing file gives the defaults. Never writes the file.
void ReadSettings();

// Replaces every translatable reference text with its value in LangFileName (the default text
// when the file, or the key, is missing).
void LoadReferenceTexts();
// Releases the texts of this unit (process end).
void ReleaseReferenceTexts();
