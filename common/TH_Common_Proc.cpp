/*
 * Reads the settings file and loads the translatable texts for code built on the TH_Common
 * headers. ReadSettings fixes the number format and fills CommonSettings from ExeDir, so ExeDir
 * must be set first. LoadReferenceTexts reads LangFileName into each keyed reference entry and
 * into the four texts of section TH_Common_Proc.
 */
#include "common/TH_Common_Proc.h"

#include "common/TH_Common_Const.h"
#include "common/TH_Common_Var.h"
#include "common/portable/SettingsReader.h"
#include "framework/IniFile.h"
#include "framework/portable/NumberFormat.h"

std::wstring SboText;
std::wstring MetText;
std::wstring NnnText;
std::wstring SssText;

namespace {

// N ties each entries array to its names array at compile time; an entry with a null key keeps its
// current text.
template <size_t N>
void LoadList(const TIniFile& ini, const std::array<TReferenceEntry, N>& entries,
              std::array<std::wstring, N>& names)
{
    for (size_t i = 0; i < N; ++i)
        if (entries[i].Key) names[i] = ini.ReadString(kReferenceSection, entries[i].Key, entries[i].Default);
}

} // namespace

void ReadSettings()
{
    FormatSettings().DecimalSeparator = L'.';
    FormatSettings().ThousandSeparator = L' ';
    TIniFile ini(ExeDir + L"Settings\\" + L"holter.ini");
    ReadSettingsFromIni(ini.Content(), CommonSettings);
}

void LoadReferenceTexts()
{
    // An empty name reads no file at all: every entry gets its default.
    TIniFile ini(LangFileName);
    LoadList(ini, BodyTypeEntries, BodyTypeNames);
    LoadList(ini, DiseaseEntries, DiseaseNames);
    LoadList(ini, DrugEntries, DrugNames);
    LoadList(ini, ConductionEntries, ConductionNames);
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
