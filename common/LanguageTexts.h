#pragma once
// The translatable texts of the complex: the reference lists and this unit's own texts, loaded from
// the language file.
#include <string>

// Texts of this unit, translatable through the section "TH_Common_Proc" of the language file.
extern std::wstring SboText; // key "Sbo", default "СБОЙ"
extern std::wstring MetText; // key "Met", default "МЕТКА"
extern std::wstring NnnText; // key "nnn", default "н"
extern std::wstring SssText; // key "sss", default "с"

// Replaces every translatable reference text with its value in LangFileName (the default text
// when the file, or the key, is missing).
void LoadReferenceTexts();
// Releases the texts of this unit (process end).
void ReleaseReferenceTexts();
