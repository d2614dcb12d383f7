#pragma once
// Global variables shared by the programs of the complex, filled once at start-up.
#include "common/ComplexTypes.h"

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
// Named for the values the start gives them (a scale of 1 and the VGA screen, 640 by 480).
extern int32_t BaseScale;
extern int32_t BaseScreenWidth;
extern int32_t BaseScreenHeight;

// The folder of the running program's file with a trailing "\" (tests may point it elsewhere:
// common/TestSeams.h).
std::wstring ProgramFolder();
// The folder of the running program's file, with a trailing "\\" (whatever the tests set).
std::wstring ModuleFolder();

// Sets the process-wide number format ("." and a blank) and fills CommonSettings from
// ExeDir + "Settings\holter.ini"; a missing file gives the defaults. Never writes the file.
void ReadSettings();

// Fills the variables: ExeDir, the settings (which also sets the number format), the language
// and the exchange folders. Called once at start-up, after the log exists.
void InitCommonVariables();
// Releases the texts and lists (process end).
void ReleaseCommonVariables();
