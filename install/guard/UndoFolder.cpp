// The undo folder's side of the journal: the registry's pointer to the journal of the run under
// way, the undo of a journal's records through the held tree, and the undo folder's removal.
#include "install/guard/UndoFolder.h"

#include <windows.h>

#include "framework/Handles.h"
#include "framework/IniFile.h"
#include "framework/Registry.h"
#include "install/record/Registration.h"

#include <cwchar>

namespace {

constexpr const wchar_t* kPointerKey = L"Software\\TorveinVozireHolter\\Setup";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the registry names the journal of the run under way.
HKEY UndoPointerRoot() { return CanRegisterForMachine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

bool WriteUndoPointer(const TUndoPointer& pointer)
{
    RegKey key;
    if (::RegCreateKeyExW(UndoPointerRoot(), kPointerKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                          key.Put(), nullptr) != ERROR_SUCCESS)
        return false;
    auto set = [&key](const wchar_t* name, const std::wstring& value) {
        return ::RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    const bool written = set(L"InstallDir", pointer.InstallDir) && set(L"UndoFolder", pointer.Folder) &&
                         set(L"Run", pointer.RunId);
    ::RegFlushKey(key.Get());
    return written;
}

std::optional<TUndoPointer> ReadUndoPointer()
{
    const HKEY root = UndoPointerRoot();
    auto get = [root](const wchar_t* name) {
        return RegistryString(root, kPointerKey, name, {.View = KEY_WOW64_32KEY, .MaxLength = 1023});
    };
    TUndoPointer pointer{get(L"InstallDir"), get(L"UndoFolder"), get(L"Run")};
    if (pointer.InstallDir.empty() && pointer.Folder.empty() && pointer.RunId.empty()) return std::nullopt;
    return pointer;
}

void RemoveUndoPointer()
{
    RegKey key;
    if (::RegOpenKeyExW(UndoPointerRoot(), kPointerKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(key.Get(), L"InstallDir");
    ::RegDeleteValueW(key.Get(), L"UndoFolder");
    ::RegDeleteValueW(key.Get(), L"Run");
    ::RegFlushKey(key.Get());
}

// Removes a file through the tree, its read-only attribute cleared first.
bool RemoveHeldFile(TAnchoredTree& tree, const std::wstring& relative)
{
    const DWORD attributes = tree.Attributes(relative);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) tree.SetAttributes(relative, attributes & ~FILE_ATTRIBUTE_READONLY);
    return tree.Delete(relative, false);
}

// Removes a folder the run made with everything in it, through the tree: a link inside is
// removed as a link, never followed. False where something stayed.
bool RemoveHeldTree(TAnchoredTree& tree, const std::wstring& relative)
{
    std::vector<WIN32_FIND_DATAW> entries;
    if (!tree.List(relative, [&entries](const WIN32_FIND_DATAW& data) { entries.push_back(data); })) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    bool whole = true;
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::wstring child = relative.empty() ? std::wstring(entry.cFileName) : relative + L"\\" + entry.cFileName;
        const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        whole = (folder ? RemoveHeldTree(tree, child) : RemoveHeldFile(tree, child)) && whole;
    }
    return tree.Delete(relative, true) && whole;
}

// Copies the file `from` to the new file `to`, both of the tree, with its times and attributes,
// its data flushed to the disk.
bool CopyWithinTree(TAnchoredTree& tree, const std::wstring& from, const std::wstring& to)
{
    UniqueHandle source(tree.OpenFile(from, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!source) return false;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(source.Get(), FileBasicInfo, &basic, sizeof basic)) return false;
    UniqueHandle target(tree.OpenFile(to, GENERIC_WRITE, 0, CREATE_NEW, 0));
    if (!target) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(source.Get(), buffer.data(), DWORD(buffer.size()), &read, nullptr)) return false;
        if (read == 0) break;
        DWORD written = 0;
        if (!::WriteFile(target.Get(), buffer.data(), read, &written, nullptr) || written != read) return false;
    }
    if (!::FlushFileBuffers(target.Get())) return false;
    if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(target.Get(), FileBasicInfo, &basic, sizeof basic) != 0;
}

// Undoes the records in reverse order; the tree is anchored by the caller (INI files are
// rewritten through it). The count of places that came back or went.
TUndone UndoRecords(TAnchoredTree& tree, const std::wstring& folder, const std::vector<TUndoRecord>& records)
{
    TUndone undone;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const TUndoRecord& record = *it;
        bool done = true;
        switch (record.Kind) {
        case TUndoKind::FileMade:
            done = RemoveHeldFile(tree, record.Place);
            if (done) ++undone.Removed;
            break;
        case TUndoKind::FolderMade:
            done = RemoveHeldTree(tree, record.Place);
            if (done) ++undone.Removed;
            break;
        case TUndoKind::FileMoved:
        case TUndoKind::FileCopied: {
            const std::wstring kept = folder + L"\\" + record.Kept;
            if (tree.Attributes(kept) == INVALID_FILE_ATTRIBUTES) break;   // never kept: never changed
            done = RemoveHeldFile(tree, record.Place) && tree.Rename(kept, record.Place, true);
            if (done) ++undone.Restored;
            break;
        }
        case TUndoKind::Attributes: {
            const DWORD attributes = std::wcstoul(record.Value.c_str(), nullptr, 16);
            if (tree.Attributes(record.Place) != INVALID_FILE_ATTRIBUTES)
                done = tree.SetAttributes(record.Place, attributes);
            break;
        }
        case TUndoKind::FolderRemoved:
            done = tree.CreateFolder(record.Place) || ::GetLastError() == ERROR_ALREADY_EXISTS;
            break;
        case TUndoKind::IniKey: {
            const std::vector<std::wstring> parts = SplitUndoFields(record.Value);
            const std::wstring path = tree.Root() + record.Place;
            if (parts.size() < 3 || tree.Attributes(record.Place) == INVALID_FILE_ATTRIBUTES) break;
            try {
                TIniFile ini(path);
                if (parts[2] == L"1" && parts.size() == 4) ini.WriteString(parts[0], parts[1], parts[3]);
                else ini.DeleteKey(parts[0], parts[1]);
                ini.UpdateFile();
            } catch (...) {
                done = false;
            }
            break;
        }
        case TUndoKind::Passed: break;
        }
        if (!done) ++undone.Failed;
    }
    return undone;
}

// Takes the undo folder away (the journal first: a folder without it is no journal any more).
void RemoveUndoFolder(TAnchoredTree& tree, const std::wstring& folder)
{
    RemoveHeldFile(tree, folder + L"\\" + kUndoJournalName);
    tree.FlushFolder(folder);
    RemoveHeldTree(tree, folder);
    tree.FlushFolder(L"");
}

std::wstring UndoneText(const TUndone& undone, bool rootMade)
{
    std::wstring text = rootMade ? L"Установка отменена: всё, что она записала, удалено"
                                 : L"Установка отменена: прежняя установка восстановлена";
    text += L" (восстановлено файлов: " + std::to_wstring(undone.Restored) + L", удалено созданных: " +
            std::to_wstring(undone.Removed) + L")";
    if (undone.Failed)
        text += L"; не удалось вернуть мест: " + std::to_wstring(undone.Failed);
    return text;
}

bool IsUndoFolderName(const std::wstring& name)
{
    const std::wstring prefix = kUndoFolderPrefix, suffix = kUndoFolderSuffix;
    if (name.size() != prefix.size() + 32 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return false;
    return name.substr(prefix.size(), 32).find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

