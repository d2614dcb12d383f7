#pragma once
// Global variables shared by the programs of the complex, filled once at start-up.
#include "common/TH_Common_Types.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

extern TSettings CommonSettings;     // settings of the complex (Settings\holter.ini)
extern std::wstring ExeDir;          // folder of the running program, ending with "\"
extern std::wstring LangFileName;    // language file, empty for the Russian interface
extern std::wstring LangCode;        // "RUS" or "ENG"
extern HINSTANCE ResourceInstance;   // module of the picture resources; null = the program itself
extern TStartXmlObject StartXmlObject;
extern std::wstring AtesInDir;       // incoming exchange folder (only named, never created)
extern std::wstring AtesOutDir;      // outgoing exchange folder (only named, never created)

// Further shared values of the complex; this program only initialises and releases them.
extern std::wstring AuxText1;
extern std::wstring AuxText2;
extern std::vector<double> AuxRealList;
extern std::vector<int32_t> AuxIntList;
extern int32_t AuxInt1;              // 1 after start-up
extern int32_t AuxInt2;              // 640 after start-up
extern int32_t AuxInt3;              // 480 after start-up

// The folder of the running program's file with a trailing "\". Tests may point it elsewhere
// with SetProgramFolder; an empty text goes back to the real folder.
std::wstring ProgramFolder();
// The folder of the running program's file, with a trailing "\\" (no test override).
std::wstring ModuleFolder();
void SetProgramFolder(const std::wstring& folder);

// Fills the variables: ExeDir, the settings (which also sets the number format), the language
// and the exchange folders. Called once at start-up, after the log exists.
void InitCommonVariables();
// Releases the texts and lists (process end).
void ReleaseCommonVariables();
