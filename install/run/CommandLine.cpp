#include "install/run/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "framework/ProgramPath.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"
#include "install/portable/AnswerFile.h"
#include "install/portable/InstallRecord.h"
#include "install/portable/ProgramName.h"
#include "install/record/Registration.h"
#include "install/run/AnswerFileIO.h"

namespace {

// The names this program's file is known by: the module's file name, and its long and short forms.
std::vector<std::wstring> ProgramFileNames()
{
    std::vector<std::wstring> names;
    const std::wstring module = ProgramPath();
    if (module.empty()) return names;
    names.push_back(module);
    using TConvert = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
    for (TConvert convert : {TConvert(&::GetLongPathNameW), TConvert(&::GetShortPathNameW)}) {
        DWORD need = convert(module.c_str(), nullptr, 0);
        if (need == 0) continue;
        std::wstring other(need, L'\0');
        DWORD n = convert(module.c_str(), other.data(), need);
        if (n == 0 || n >= need) continue;
        other.resize(n);
        if (other != module) names.push_back(other);
    }
    return names;
}

// The arguments after the program's name, split and unquoted by the system's rules. The program's
// name is found by its file name, so that a path with blanks passed without quotes (a launcher
// that calls CreateProcess with the path alone) is not read as options.
std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> args;
    const std::wstring rest = ArgumentsAfterProgramName(::GetCommandLineW(), ProgramFileNames());
    if (rest.empty()) return args;
    // CommandLineToArgvW reads its first argument by other rules: a stand-in name goes first.
    const std::wstring line = L"x " + rest;
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(line.c_str(), &count);
    if (!list) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(list[i]);
    ::LocalFree(list);
    return args;
}

// "/LOADINF": the answer file's answers where the command line gives none (its explicit options
// win); a file that cannot be read, or a fault in it, refuses the command line. Then a silent run
// must have its recorder type. File names of the command line are made full while the current
// folder is still the caller's.
void TakeAnswerFile(TSetupOptions& options)
{
    if (!options.SaveInf.empty()) options.SaveInf = FullFilePath(options.SaveInf);
    if (options.Help || options.Uninstall || !options.Error.empty() || options.LoadInf.empty()) return;
    options.LoadInf = FullFilePath(options.LoadInf);
    TAnswers answers;
    std::wstring error;
    if (!LoadAnswerFile(options.LoadInf, answers, error)) {
        options.Error = error;
        return;
    }
    ApplyAnswers(options, answers);
    options.Error = MissingTypeError(options);
}

}  // namespace

bool IsUninstallerProgram()
{
    const std::wstring self = ProgramPath();
    return !FolderPart(self).empty() && SameName(NamePart(self), kUninstallerName);
}

TSetupOptions ReadCommandLine()
{
    std::vector<std::wstring> arguments = CommandLineArguments();
    // The install folder's "Uninstall.exe" is the uninstaller, with or without "/UNINSTALL".
    if (IsUninstallerProgram()) arguments.push_back(L"/UNINSTALL");
    TSetupOptions options = ParseSetupOptions(arguments);
    TakeAnswerFile(options);
    return options;
}
