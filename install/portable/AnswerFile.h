#pragma once
// Answer files ("/SAVEINF=file", "/LOADINF=file", platform-free): the wizard's answers as INI text,
// read strictly. A file is taken whole or not at all: the first fault refuses it and names its line.
//
// The format (UTF-8 with or without its mark, or UTF-16 with its mark):
//     ; comments and blank lines anywhere
//     [Setup]
//     Dir=C:\Holter\            the install folder (a full path, not a drive's root)
//     Type=2                    the recorder type, 1 to 4
//     Driver=1                  the driver question's answer: 1 installs the driver, 0 does not
//     Runtime=0                 the database engine's runtime set: 0 or 1
//     CloseApplications=0       /CLOSEAPPLICATIONS
//     AllowDowngrade=0          /ALLOWDOWNGRADE
//     ProgramTimeout=600        /PROGRAMTIMEOUT
// Names without regard to letter case; blanks around names and values are dropped, and a value in
// double quotes loses them. Every key is optional, but none may come twice; an unknown key, a
// second section, a key outside [Setup] or a bad value refuses the file. A file without the
// section is refused too.
#include <optional>
#include <string>
#include <string_view>

#include "install/portable/SetupOptions.h"

struct TAnswers {
    std::optional<std::wstring> Dir;          // ends with "\\"
    std::optional<int> Type;                  // 1 to 4
    std::optional<bool> Driver;
    std::optional<int> Runtime;               // 0 or 1
    std::optional<bool> CloseApplications;
    std::optional<bool> AllowDowngrade;
    std::optional<int> ProgramTimeout;        // 1 to kMaxProgramTimeout

    bool operator==(const TAnswers&) const = default;
};

// What reading gave: the answers, or the fault and its line (1-based; the text says it in Russian).
struct TAnswerRead {
    bool Ok = false;
    TAnswers Answers;
    int Line = 0;
    std::wstring Error;
};

// Reads the file's bytes.
TAnswerRead ReadAnswerFile(std::string_view bytes);

// The file's bytes for the answers: UTF-8 with its mark, CR LF line ends, a comment line first,
// then [Setup] and the answers that are set, in the order above.
std::string AnswerFileBytes(const TAnswers& answers);

// The answers of a command line (what it gives explicitly, and its defaults for the rest).
TAnswers AnswersOf(const TSetupOptions& options);

// Puts the file's answers into the command line's options where the command line did not give
// them itself (its explicit options win). The runtime set has no option: the file's is taken.
void ApplyAnswers(TSetupOptions& options, const TAnswers& answers);

// "файл ответов <path>, строка N: <fault>".
std::wstring AnswerFileErrorText(const std::wstring& path, const TAnswerRead& read);
