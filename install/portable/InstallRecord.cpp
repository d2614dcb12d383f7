/*
 * Checks, writes and reads the install record, and plans what an uninstallation removes.
 * ParseInstallRecord splits the text into lines, requires the header first, and checks each entry
 * with IsSafeInstallDir, IsSafeRelativeName or IsSafeLinkPath, so a record it returns holds only
 * names that pass those checks. FormatInstallRecord writes the same line forms back. AddUnique
 * drops duplicates, compared with SameName, both when reading and when MergeInstallRecord joins
 * two records. PlanRemoval filters a record through IsKeptName and orders its folders deepest
 * first.
 */
#include "install/portable/InstallRecord.h"

#include <algorithm>

#include "framework/portable/IniText.h"
#include "framework/portable/PathParts.h"

namespace {

// The first line must equal this exactly, after an optional UTF-8 byte order mark; any other first
// line refuses the whole record.
constexpr std::string_view kHeader = "HOLTER-INSTALL-RECORD 1";
// A record of a few hundred lines is normal; anything far beyond is no record of ours.
constexpr size_t kMaxBytes = 4 * 1024 * 1024;
// Cap on the length of every name and path, checked by each of the IsSafe functions.
constexpr size_t kMaxName = 1024;

// Splits at backslashes from `from` on. An empty part also catches a doubled or trailing
// backslash: "a\\\\b" and "a\\" both give true. When `from` equals the size, the single part is
// empty, so the result is true.
bool HasDotDotOrEmptyPart(std::wstring_view path, size_t from)
{
    size_t start = from;
    for (;;) {
        size_t end = path.find(L'\\', start);
        std::wstring_view part = path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        if (part.empty() || part == L"." || part == L"..") return true;
        // Windows drops trailing dots and blanks of a name: "..." or ".. " would be "..".
        if (part.back() == L'.' || part.back() == L' ') return true;
        if (end == std::wstring_view::npos) return false;
        start = end + 1;
    }
}

// Backslash is allowed because it is the separator. Starting at `from` lets a drive's colon pass.
bool HasBadCharacter(std::wstring_view path, size_t from)
{
    for (size_t i = from; i < path.size(); ++i) {
        const wchar_t c = path[i];
        if (c < 0x20 || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
            c == L'|' || c == 0x7F)
            return true;
    }
    return false;
}

// The decoder keeps a byte that is no UTF-8 as a lone low surrogate; a real character outside the
// basic plane is a surrogate pair (UTF-16) or a single code point (UTF-32).
bool IsWellFormed(std::wstring_view text)
{
    // A pair is stepped over as a whole; any surrogate left on its own fails the text.
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned c = unsigned(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && unsigned(text[i + 1]) >= 0xDC00 &&
            unsigned(text[i + 1]) <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) return false;
    }
    return true;
}

// A whole-part prefix: "DTAfb\\x.dta" and "dtafb" match "DTAfb", but "DTAfbOld" does not.
bool StartsWithFolder(std::wstring_view name, std::wstring_view folder)
{
    if (name.size() == folder.size()) return SameName(name, folder);
    return name.size() > folder.size() && name[folder.size()] == L'\\' && SameName(name.substr(0, folder.size()), folder);
}

bool Contains(const std::vector<std::wstring>& list, std::wstring_view name)
{
    return std::any_of(list.begin(), list.end(), [name](const std::wstring& item) { return SameName(item, name); });
}

// The first spelling seen is the one kept; later entries differing only in letter case are
// dropped.
void AddUnique(std::vector<std::wstring>& list, const std::wstring& name)
{
    if (!Contains(list, name)) list.push_back(name);
}

}  // namespace

bool IsSafeRelativeName(std::wstring_view name)
{
    if (name.empty() || name.size() > kMaxName) return false;
    // A drive such as "C:" already fails on its colon; this check catches a root-relative name.
    if (name[0] == L'\\') return false;
    return !HasBadCharacter(name, 0) && !HasDotDotOrEmptyPart(name, 0);
}

bool IsSafeLinkPath(std::wstring_view path)
{
    if (path.size() < 8 || path.size() > kMaxName) return false;   // "C:\\a.lnk"
    const wchar_t drive = FoldNameCase(path[0]);
    // Positions 0 to 2 must be "X:\\", and the checks below start after them.
    if (drive < L'A' || drive > L'Z' || path[1] != L':' || path[2] != L'\\') return false;
    return !HasBadCharacter(path, 3) && !HasDotDotOrEmptyPart(path, 3) && EndsWithName(path, L".lnk");
}

bool IsSafeInstallDir(std::wstring_view path)
{
    // The trailing backslash is required and then cut off as `inner`, because the part check would
    // count it as an empty part. "C:\\" (3 characters), a drive root, is refused here.
    if (path.size() < 4 || path.size() > kMaxName || path.back() != L'\\') return false;
    const std::wstring_view inner = path.substr(0, path.size() - 1);
    const wchar_t drive = FoldNameCase(path[0]);
    if (drive >= L'A' && drive <= L'Z' && path[1] == L':' && path[2] == L'\\')
        return !HasBadCharacter(inner, 3) && !HasDotDotOrEmptyPart(inner, 3);
    // The third character rules out the "\\\\?\\" and "\\\\.\\" prefixes. The backslash search
    // requires a share after the server: "\\\\srv\\" fails, "\\\\srv\\share\\" passes.
    if (path.size() > 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' && path[2] != L'?' &&
        path[2] != L'.')
        return !HasBadCharacter(inner, 2) && !HasDotDotOrEmptyPart(inner, 2) &&
               inner.find(L'\\', 2) != std::wstring_view::npos;
    return false;
}

// The view returned points into an element of `folders`, so it is valid only while that vector and
// that string live.
std::wstring_view DirectlyInOneOf(std::wstring_view path, const std::vector<std::wstring>& folders)
{
    const std::wstring folder = FolderPart(path);
    if (folder.empty()) return {};
    for (const std::wstring& one : folders)
        if (SameName(folder, one)) return one;
    return {};
}

bool IsInsideFolder(std::wstring_view path, std::wstring_view folder)
{
    // Strictly longer, so the folder itself is not inside itself. The folder's trailing backslash
    // stops "C:\\Ab\\x" from counting as inside "C:\\A\\".
    return !folder.empty() && folder.back() == L'\\' && path.size() > folder.size() &&
           SameName(path.substr(0, folder.size()), folder);
}

std::string FormatInstallRecord(const TInstallRecord& record)
{
    std::wstring text(kHeader.begin(), kHeader.end());
    text += L"\r\n";
    if (!record.InstallDir.empty()) text += L"I " + record.InstallDir + L"\r\n";
    for (const std::wstring& name : record.Files) text += L"F " + name + L"\r\n";
    for (const std::wstring& name : record.Folders) text += L"D " + name + L"\r\n";
    for (const std::wstring& path : record.Links) text += L"L " + path + L"\r\n";
    return EncodeUtf8(text);
}

bool ParseInstallRecord(std::string_view bytes, TInstallRecord& record, std::wstring& error)
{
    // The record is cleared both here and in refuse, so a failure at any line leaves it empty.
    record = {};
    auto refuse = [&](const std::wstring& why) {
        record = {};
        error = why;
        return false;
    };
    if (bytes.size() > kMaxBytes) return refuse(L"файл слишком велик");
    // A leading UTF-8 byte order mark is skipped.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    size_t lineNumber = 0;
    bool headerSeen = false;
    while (!bytes.empty()) {
        // Splits on LF and drops one CR, so both CRLF and LF files read. A last line without a
        // newline is read too.
        const size_t end = bytes.find('\n');
        std::string_view raw = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        ++lineNumber;
        const std::wstring where = L"строка " + std::to_wstring(lineNumber);
        if (!headerSeen) {
            // The header is compared as bytes, before decoding. A blank first line fails here.
            if (raw != kHeader) return refuse(L"в начале нет заголовка " + DecodeUtf8(kHeader));
            headerSeen = true;
            continue;
        }
        // Blank lines after the header are skipped.
        if (raw.empty()) continue;
        const std::wstring line = DecodeUtf8(raw);
        if (!IsWellFormed(line)) return refuse(where + L": текст не в кодировке UTF-8");
        // Every entry is one tag letter, a space and at least one character of name.
        if (line.size() < 3 || line[1] != L' ') return refuse(where + L" не начинается с \"F \", \"D \" или \"L \"");
        const std::wstring name = line.substr(2);
        switch (line[0]) {
        case L'I':
            if (!IsSafeInstallDir(name)) return refuse(where + L": недопустимая папка установки " + name);
            if (!record.InstallDir.empty() && !SameName(record.InstallDir, name))
                return refuse(where + L": вторая папка установки " + name);
            record.InstallDir = name;
            break;
        case L'F':
            if (!IsSafeRelativeName(name)) return refuse(where + L": недопустимое имя файла " + name);
            AddUnique(record.Files, name);
            break;
        case L'D':
            if (!IsSafeRelativeName(name)) return refuse(where + L": недопустимое имя папки " + name);
            AddUnique(record.Folders, name);
            break;
        case L'L':
            if (!IsSafeLinkPath(name)) return refuse(where + L": недопустимый путь ярлыка " + name);
            AddUnique(record.Links, name);
            break;
        default:
            return refuse(where + L" не начинается с \"F \", \"D \" или \"L \"");
        }
    }
    // Reached only when there was no line at all, for example an empty file or one holding only a
    // byte order mark.
    if (!headerSeen) return refuse(L"файл пуст");
    error.clear();
    return true;
}

void MergeInstallRecord(TInstallRecord& record, const TInstallRecord& more)
{
    // The record's own folder wins, and `more`'s folder is taken only when the record has none.
    if (record.InstallDir.empty()) record.InstallDir = more.InstallDir;
    for (const std::wstring& name : more.Files) AddUnique(record.Files, name);
    for (const std::wstring& name : more.Folders) AddUnique(record.Folders, name);
    for (const std::wstring& path : more.Links) AddUnique(record.Links, path);
}

bool IsKeptName(std::wstring_view relative)
{
    if (StartsWithFolder(relative, L"DTAfb") || StartsWithFolder(relative, L"Settings")) return true;
    // The brand's settings file may hold the clinic's own keys beside the one the run writes.
    if (SameName(relative, L"btooth.ini")) return true;
    // These suffixes are kept at any depth, e.g. "backup\\old.fdb".
    return EndsWithName(relative, L".fdb") || EndsWithName(relative, L".gdb") || EndsWithName(relative, L".log");
}

TRemovalPlan PlanRemoval(const TInstallRecord& record, std::wstring_view except)
{
    TRemovalPlan plan;
    for (const std::wstring& name : record.Files)
        if (!IsKeptName(name) && !SameName(name, except)) plan.Files.push_back(name);
    // Links are never kept.
    plan.Links = record.Links;
    for (const std::wstring& folder : record.Folders) {
        if (IsKeptName(folder)) continue;
        // A folder holding a kept file stays. With the file "backup\\a.fdb" recorded, "backup" is
        // not planned.
        const bool holdsKept = std::any_of(record.Files.begin(), record.Files.end(), [&folder](const std::wstring& f) {
            return IsKeptName(f) && StartsWithFolder(f, folder);
        });
        if (!holdsKept) plan.Folders.push_back(folder);
    }
    // Deepest first: a folder goes after its subfolders.
    std::stable_sort(plan.Folders.begin(), plan.Folders.end(), [](const std::wstring& a, const std::wstring& b) {
        return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
    });
    return plan;
}
