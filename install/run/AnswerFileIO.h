#pragma once
// Reading and writing the answer files of "/LOADINF=file" and "/SAVEINF=file"
// (install/portable/AnswerFile.h has their format).
#include <string>

#include "install/portable/AnswerFile.h"

// The full path of a file named on the command line (relative to the current folder, which the
// program later changes); the path as given when the system cannot make it full.
std::wstring FullFilePath(const std::wstring& path);

// Reads the answer file `path`. True with the answers; false with `error`: the file that cannot be
// read, or the fault and its line ("файл ответов <path>, строка N: ..."). Nothing is taken from a
// refused file.
bool LoadAnswerFile(const std::wstring& path, TAnswers& answers, std::wstring& error);

// Writes the answers to `path` whole (framework/DurableFile.h, WriteFileWhole), never through a
// link: the file's folder is opened from the drive's root down (framework/AnchoredTree.h) and the
// file written through that held tree. Empty when written; otherwise why it was not.
std::wstring SaveAnswerFile(const std::wstring& path, const TAnswers& answers);
