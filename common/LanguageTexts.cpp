/*
 * Loads the translatable texts from the language file: each keyed entry of every reference list
 * and this unit's four texts, each falling back to its built-in default. ReleaseReferenceTexts
 * only empties the four texts; the lists go back to their defaults through ResetReferenceLists.
 */
#include "common/LanguageTexts.h"

#include "common/ReferenceLists.h"
#include "common/SharedVariables.h"
#include "framework/IniFile.h"

std::wstring SboText;
std::wstring MetText;
std::wstring NnnText;
std::wstring SssText;

namespace {

// Names is a span onto the mutable array, so writing through a const list still changes the texts;
// an entry with a null key keeps its current text.
void LoadList(const TIniFile& ini, const TReferenceList& list)
{
    for (size_t i = 0; i < list.Names.size(); ++i)
        if (list.Entries[i].Key)
            list.Names[i] = ini.ReadString(kReferenceSection, list.Entries[i].Key, list.Entries[i].Default);
}

} // namespace

void LoadReferenceTexts()
{
    // An empty name reads no file at all: every entry gets its default.
    TIniFile ini(LangFileName);
    for (const TReferenceList& list : ReferenceLists) LoadList(ini, list);
    const wchar_t* sec = L"TH_Common_Proc";
    SboText = ini.ReadString(sec, L"Sbo", L"СБОЙ");
    MetText = ini.ReadString(sec, L"Met", L"МЕТКА");
    NnnText = ini.ReadString(sec, L"nnn", L"н");
    SssText = ini.ReadString(sec, L"sss", L"с");
}

void ReleaseReferenceTexts()
{
    SboText.clear();
    MetText.clear();
    NnnText.clear();
    SssText.clear();
}
