/*
 * Defines the shared globals and fills them. InitCommonVariables takes ExeDir from ProgramFolder,
 * reads holter.ini into CommonSettings, and derives the language file and exchange folders from
 * ExeDir and the language setting. ProgramFolder honours the override set by SetProgramFolder.
 * ReleaseCommonVariables empties the texts and lists and puts the settings back to their defaults.
 */
#include "common/SharedVariables.h"
#include "common/TestSeams.h"

#include "common/portable/SettingsReader.h"
#include "framework/IniFile.h"
#include "framework/portable/NumberFormat.h"
#include "framework/ProgramPath.h"

TSettings CommonSettings;
std::wstring ExeDir;
std::wstring LangFileName;
std::wstring LangCode;
HINSTANCE ResourceInstance = nullptr;
TStartXmlObject StartXmlObject;
std::wstring AtesInDir;
std::wstring AtesOutDir;

std::wstring AuxText1;
std::wstring AuxText2;
std::vector<double> AuxRealList;
std::vector<int32_t> AuxIntList;
int32_t BaseScale = 0;
int32_t BaseScreenWidth = 0;
int32_t BaseScreenHeight = 0;

namespace {
std::wstring ProgramFolderOverride;
} // namespace

std::wstring ModuleFolder()
{
    const std::wstring path = ProgramPath();
    // The last backslash, slash or drive colon ends the folder: "C:\Prog\Install.exe" gives
    // "C:\Prog\", and a path with none of them gives an empty text.
    size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ProgramFolder()
{
    return ProgramFolderOverride.empty() ? ModuleFolder() : ProgramFolderOverride;
}

void SetProgramFolder(const std::wstring& folder)
{
    ProgramFolderOverride = folder;
    // A backslash is added only when missing, so "D:\Test" and "D:\Test\" give the same folder.
    if (!ProgramFolderOverride.empty() && ProgramFolderOverride.back() != L'\\')
        ProgramFolderOverride += L'\\';
}

void ReadSettings()
{
    FormatSettings().DecimalSeparator = L'.';
    FormatSettings().ThousandSeparator = L' ';
    TIniFile ini(ExeDir + L"Settings\\" + L"holter.ini");
    ReadSettingsFromIni(ini.Content(), CommonSettings);
}

void InitCommonVariables()
{
    ExeDir = ProgramFolder();
    ReadSettings();
    LangFileName.clear();
    BaseScale = 1;
    BaseScreenWidth = 640;
    BaseScreenHeight = 480;
    LangCode = L"RUS";
    // Only the exact text "ENG" selects English; any other value, "eng" included, keeps Russian
    // with an empty LangFileName, so LoadReferenceTexts uses the defaults.
    if (CommonSettings.LanguageSetting == L"ENG") {
        LangFileName = ExeDir + L"Settings\\" + L"EngView.lng";
        LangCode = L"ENG";
    }
    AtesInDir = ExeDir + L"AtesIn\\";
    AtesOutDir = ExeDir + L"AtesOut\\";
}

// ResourceInstance, BaseScale and the screen sizes are left as they are.
void ReleaseCommonVariables()
{
    CommonSettings = TSettings{};
    ExeDir.clear();
    LangFileName.clear();
    LangCode.clear();
    StartXmlObject = TStartXmlObject{};
    AtesInDir.clear();
    AtesOutDir.clear();
    AuxText1.clear();
    AuxText2.clear();
    AuxRealList.clear();
    AuxIntList.clear();
}
