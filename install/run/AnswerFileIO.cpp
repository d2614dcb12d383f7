/*
 * Reads and writes the answer files of "/LOADINF" and "/SAVEINF". Loading opens the file with read
 * sharing only, refuses anything over 64 KB, reads it whole and hands the bytes to ReadAnswerFile.
 * Saving makes the path full and writes directly when the folder is a drive's or share's root.
 * Otherwise it opens that folder as an anchored tree and writes while an anchor scope holds it,
 * then asks the tree whether a link was refused.
 */
#include "install/run/AnswerFileIO.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/PathParts.h"

namespace {

// An answer file is a few hundred bytes; anything much larger is no answer file.
constexpr DWORD kMaxAnswerFileSize = 64 * 1024;

// Empty when the system fails; otherwise the buffer grows until the full path fits. A
// 300-character result first returns 301 for a 260-character buffer, so the buffer becomes 302,
// the second call returns 300 and the string is cut to 300.
std::wstring FullPathOf(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD need = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (need == 0) return L"";
        if (need < full.size()) {
            full.resize(need);
            return full;
        }
        full.resize(need + 1);
    }
}

}  // namespace

// Falls back to the path as given.
std::wstring FullFilePath(const std::wstring& path)
{
    const std::wstring full = FullPathOf(path);
    return full.empty() ? path : full;
}

bool LoadAnswerFile(const std::wstring& path, TAnswers& answers, std::wstring& error)
{
    const std::wstring prefix = L"файл ответов " + path + L": ";
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = prefix + L"не удалось открыть: " + SystemErrorText(::GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    // A size the system cannot report is refused with the same "not an answer file" text.
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxAnswerFileSize) {
        error = prefix + L"это не файл ответов (больше " + std::to_wstring(kMaxAnswerFileSize / 1024) + L" КБ)";
        return false;
    }
    // An empty file skips the read, and the parser gets empty bytes.
    std::string bytes(size_t(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!::ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        error = prefix + L"не удалось прочитать: " + SystemErrorText(::GetLastError());
        return false;
    }
    const TAnswerRead parsed = ReadAnswerFile(bytes);
    if (!parsed.Ok) {
        error = AnswerFileErrorText(path, parsed);
        return false;
    }
    answers = parsed.Answers;
    return true;
}

std::wstring SaveAnswerFile(const std::wstring& path, const TAnswers& answers)
{
    const std::wstring prefix = L"Не удалось записать файл ответов " + path + L": ";
    const std::wstring full = FullPathOf(path);
    const std::wstring folder = FolderPart(full);
    if (folder.empty() || NamePart(full).empty()) return prefix + SystemErrorText(ERROR_INVALID_NAME);
    const std::string bytes = AnswerFileBytes(answers);
    // "C:\\" is the only shape a drive's root folder has here: three characters, a colon second.
    const bool driveRoot = folder.size() == 3 && folder[1] == L':';
    // A share root such as "\\\\srv\\data\\" has exactly four backslashes, so a count of at most
    // four means no folder lies below the share.
    const bool shareRoot = folder.compare(0, 2, L"\\\\") == 0 && std::count(folder.begin(), folder.end(), L'\\') <= 4;
    // Nothing above a drive's (or share's) root can be a link; the file itself goes by a rename
    // over its name, which replaces a link there and never writes through it.
    if (driveRoot || shareRoot) {
        const DWORD code = WriteFileWhole(full, bytes.data(), bytes.size());
        return code == ERROR_SUCCESS ? L"" : prefix + SystemErrorText(code);
    }
    unsigned long code = 0;
    TTreeRefusal refusal;
    std::unique_ptr<TAnchoredTree> tree = TAnchoredTree::Open(folder, false, code, refusal);
    if (!tree) {
        if (refusal.Refused()) return prefix + LinkRefusalText(refusal.Path, refusal.Why);
        return prefix + SystemErrorText(code);
    }
    DWORD written = ERROR_SUCCESS;
    {
        TAnchorScope anchor(tree.get());
        written = WriteFileWhole(full, bytes.data(), bytes.size());
    }
    // A link refused during the write wins over the write's own code.
    if (tree->Refusal().Refused()) return prefix + LinkRefusalText(tree->Refusal().Path, tree->Refusal().Why);
    return written == ERROR_SUCCESS ? L"" : prefix + SystemErrorText(written);
}
