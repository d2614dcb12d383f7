#include "install/guard/UndoJournal.h"

#include <windows.h>

#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/Random.h"
#include "install/guard/FolderOwner.h"
#include "framework/IniFile.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/IniText.h"
#include "install/record/Registration.h"
#include "install/steps/ReleaseInfo.h"
#include "install/steps/Shortcut.h"
#include "framework/LinkGuard.h"
#include "framework/Registry.h"
#include "install/portable/BackupChoice.h"
#include "install/portable/ReleaseOrder.h"

#include <optional>

namespace {

constexpr const wchar_t* kPointerKey = L"Software\\TorveinVozireHolter\\Setup";
constexpr const wchar_t* kJournalName = L"journal";
constexpr const wchar_t* kFolderPrefix = L"~HolterSetup-";
constexpr const wchar_t* kFolderSuffix = L".undo";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t kLargestJournal = 64u << 20;

// The pointer: where the registry names the journal of the run under way.
HKEY PointerRoot() { return CanRegisterForMachine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

struct TPointer {
    std::wstring InstallDir, Folder, RunId;
};

bool WritePointer(const TPointer& pointer)
{
    RegKey key;
    if (::RegCreateKeyExW(PointerRoot(), kPointerKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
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

std::optional<TPointer> ReadPointer()
{
    const HKEY root = PointerRoot();
    auto get = [root](const wchar_t* name) {
        return RegistryString(root, kPointerKey, name, {.View = KEY_WOW64_32KEY, .MaxLength = 1023});
    };
    TPointer pointer{get(L"InstallDir"), get(L"UndoFolder"), get(L"Run")};
    if (pointer.InstallDir.empty() && pointer.Folder.empty() && pointer.RunId.empty()) return std::nullopt;
    return pointer;
}

void RemovePointer()
{
    RegKey key;
    if (::RegOpenKeyExW(PointerRoot(), kPointerKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(key.Get(), L"InstallDir");
    ::RegDeleteValueW(key.Get(), L"UndoFolder");
    ::RegDeleteValueW(key.Get(), L"Run");
    ::RegFlushKey(key.Get());
}

// Removes a file through the tree, its read-only attribute cleared first.
bool RemoveFile(TAnchoredTree& tree, const std::wstring& relative)
{
    const DWORD attributes = tree.Attributes(relative);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) tree.SetAttributes(relative, attributes & ~FILE_ATTRIBUTE_READONLY);
    return tree.Delete(relative, false);
}

// Removes a folder the run made with everything in it, through the tree: a link inside is
// removed as a link, never followed. False where something stayed.
bool RemoveTree(TAnchoredTree& tree, const std::wstring& relative)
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
        whole = (folder ? RemoveTree(tree, child) : RemoveFile(tree, child)) && whole;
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
struct TUndone {
    unsigned Restored = 0, Removed = 0, Failed = 0;
};
TUndone UndoRecords(TAnchoredTree& tree, const std::wstring& folder, const std::vector<TUndoRecord>& records)
{
    TUndone undone;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const TUndoRecord& record = *it;
        bool done = true;
        switch (record.Kind) {
        case TUndoKind::FileMade:
            done = RemoveFile(tree, record.Place);
            if (done) ++undone.Removed;
            break;
        case TUndoKind::FolderMade:
            done = RemoveTree(tree, record.Place);
            if (done) ++undone.Removed;
            break;
        case TUndoKind::FileMoved:
        case TUndoKind::FileCopied: {
            const std::wstring kept = folder + L"\\" + record.Kept;
            if (tree.Attributes(kept) == INVALID_FILE_ATTRIBUTES) break;   // never kept: never changed
            done = RemoveFile(tree, record.Place) && tree.Rename(kept, record.Place, true);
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
    RemoveFile(tree, folder + L"\\" + kJournalName);
    tree.FlushFolder(folder);
    RemoveTree(tree, folder);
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
    const std::wstring prefix = kFolderPrefix, suffix = kFolderSuffix;
    if (name.size() != prefix.size() + 32 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return false;
    return name.substr(prefix.size(), 32).find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

}  // namespace

std::unique_ptr<TUndoJournal> TUndoJournal::Begin(TAnchoredTree& tree, bool rootMade, std::wstring& failure)
{
    std::unique_ptr<TUndoJournal> journal(new TUndoJournal());
    journal->FTree = &tree;
    journal->FRunId = RandomHex(16);
    if (journal->FRunId.empty()) {
        failure = L"случайное имя журнала не получено";
        return nullptr;
    }
    journal->FRootMade = rootMade;
    journal->FFolder = std::wstring(kFolderPrefix) + journal->FRunId + kFolderSuffix;
    auto fail = [&failure](const std::wstring& what) {
        failure = what + L": " + SystemErrorText(::GetLastError());
        return nullptr;
    };
    const TAdminOnlySecurity security;
    if (!security.Get() || !tree.CreateFolder(journal->FFolder, security.Get()))
        return fail(L"папка для отмены установки не создана");
    UniqueHandle file(
        tree.OpenFile(journal->FFolder + L"\\" + kJournalName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0));
    if (!file) return fail(L"журнал установки не создан");
    const std::string header = UndoHeaderLine({journal->FRunId, rootMade});
    DWORD written = 0;
    if (!::WriteFile(file.Get(), header.data(), DWORD(header.size()), &written, nullptr) ||
        written != header.size() || !::FlushFileBuffers(file.Get()))
        return fail(L"журнал установки не записан");
    tree.FlushFolder(journal->FFolder);
    tree.FlushFolder(L"");
    if (!WritePointer({tree.Root(), journal->FFolder, journal->FRunId})) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        RemoveUndoFolder(tree, journal->FFolder);
        return fail(L"журнал установки не отмечен в реестре");
    }
    journal->FJournal = file.Release();
    SetTreeChanges(journal.get());
    return journal;
}

TUndoJournal::~TUndoJournal()
{
    JoinSweeper();
    StopListening();
}

bool TUndoJournal::Write(const TUndoRecord& record, bool flush) { return WriteAll({record}, flush); }

bool TUndoJournal::WriteAll(const std::vector<TUndoRecord>& records, bool flush)
{
    std::string lines;
    for (const TUndoRecord& record : records) lines += UndoRecordLine(record);
    DWORD written = 0;
    if (FFailed || !::WriteFile(FJournal, lines.data(), DWORD(lines.size()), &written, nullptr) ||
        written != lines.size() || (flush && !::FlushFileBuffers(FJournal))) {
        // A journal that cannot be written: no change is made any more (the run fails and is undone
        // as far as the journal goes).
        FFailed = true;
        ::SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    FRecords.insert(FRecords.end(), records.begin(), records.end());
    return true;
}

void TUndoJournal::BeforeWrites(TAnchoredTree& tree, const std::vector<std::wstring>& relatives)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (FPassed || FFailed || &tree != FTree) return;
    const std::wstring own = FoldedName(FFolder);
    std::vector<TUndoRecord> records;
    std::map<std::wstring, std::wstring> keeps;   // key, kept name
    // What each folder holds, listed once (name in lower case, its attributes); a folder that
    // cannot be listed (not there yet: the made folder's files) is left to the writes themselves.
    std::map<std::wstring, std::optional<std::map<std::wstring, DWORD>>> listings;
    auto entriesOf = [&tree, &listings](const std::wstring& folder) -> const std::map<std::wstring, DWORD>* {
        auto found = listings.find(FoldedName(folder));
        if (found == listings.end()) {
            std::map<std::wstring, DWORD> names;
            const bool listed = tree.List(folder, [&names](const WIN32_FIND_DATAW& data) {
                names[FoldedName(data.cFileName)] = data.dwFileAttributes;
            });
            found = listings.emplace(FoldedName(folder), listed ? std::optional(names) : std::nullopt).first;
        }
        return found->second ? &*found->second : nullptr;
    };
    for (const std::wstring& relative : relatives) {
        const std::wstring key = FoldedName(relative);
        if (relative.empty() || key == own || key.compare(0, own.size() + 1, own + L"\\") == 0) continue;
        if (Covered(key) || FIniFiles.count(key) || FPendingKeeps.count(key) || keeps.count(key)) continue;
        const size_t slash = relative.find_last_of(L'\\');
        const std::map<std::wstring, DWORD>* names =
            entriesOf(slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash));
        if (!names) continue;
        const auto entry = names->find(FoldedName(slash == std::wstring::npos ? relative : relative.substr(slash + 1)));
        if (entry == names->end()) {
            records.push_back({TUndoKind::FileMade, L"", L"", relative});
            keeps[key] = L"";
            continue;
        }
        if (entry->second & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        // Kept when its write comes (the file stays in its place until then); the line is
        // written now: a kept name that is not in the undo folder was never taken.
        const std::wstring kept = std::to_wstring(++FNextKept);
        records.push_back({TUndoKind::FileMoved, kept, L"", relative});
        keeps[key] = kept;
    }
    if (records.empty() || !WriteAll(records)) return;
    for (const auto& [key, kept] : keeps) {
        if (kept.empty()) FTouched.insert(key);
        else FPendingKeeps[key] = kept;
    }
}

void TUndoJournal::FlushUndoFolder()
{
    if (!FUndoDirty) return;
    FTree->FlushFolder(FFolder);
    FUndoDirty = false;
}

void TUndoJournal::BeforeFlush(TAnchoredTree& tree)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (&tree == FTree) FlushUndoFolder();
}

bool TUndoJournal::Covered(const std::wstring& key) const
{
    if (FRootMade || FTouched.count(key)) return true;
    for (size_t slash = key.find(L'\\'); slash != std::wstring::npos; slash = key.find(L'\\', slash + 1))
        if (FMadeFolders.count(key.substr(0, slash))) return true;
    return false;
}

bool TUndoJournal::KeepByCopy(const std::wstring& relative, std::wstring& kept)
{
    kept = std::to_wstring(++FNextKept);
    if (!CopyWithinTree(*FTree, relative, FFolder + L"\\" + kept)) {
        const DWORD code = ::GetLastError();
        RemoveFile(*FTree, FFolder + L"\\" + kept);
        ::SetLastError(code ? code : ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

TChangeAnswer TUndoJournal::Before(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (&tree != FTree || relative.empty()) return TChangeAnswer::GoOn;
    const std::wstring key = FoldedName(relative);
    // Every folder the run changes has its entries flushed before the run's end lets go of what
    // it kept (Commit).
    {
        const size_t slash = key.find_last_of(L'\\');
        FChangedFolders.insert(slash == std::wstring::npos ? std::wstring() : key.substr(0, slash));
    }
    if (FPassed) return TChangeAnswer::GoOn;
    const std::wstring own = FoldedName(FFolder);
    if (key == own || key.compare(0, own.size() + 1, own + L"\\") == 0) return TChangeAnswer::GoOn;
    if (Covered(key)) return TChangeAnswer::GoOn;
    // The run's own temporaries ("<name>.~HolterSetup-<token>.new/.old/.part", framework/
    // DurableFile.h) are recorded as made without a flush of their own: one the journal lost to
    // a power cut is swept by the next start all the same.
    if (HasDurableMarker(relative)) {
        if (change == TTreeChange::MakeFile || change == TTreeChange::WriteFile || change == TTreeChange::RenameTo ||
            change == TTreeChange::WriteInPlace) {
            FTouched.insert(key);
            if (!Write({TUndoKind::FileMade, L"", L"", relative}, false)) return TChangeAnswer::Refuse;
        }
        return TChangeAnswer::GoOn;
    }
    if (FFailed) {
        ::SetLastError(ERROR_WRITE_FAULT);
        return TChangeAnswer::Refuse;
    }
    // A file of a batch whose line is written already: kept now, under the name that line gives.
    if (auto pending = FPendingKeeps.find(key); pending != FPendingKeeps.end()) {
        const std::wstring kept = FFolder + L"\\" + pending->second;
        switch (change) {
        case TTreeChange::WriteFile:
        case TTreeChange::RenameTo:
        case TTreeChange::DeleteFile:
            if (!tree.Rename(relative, kept, false)) return TChangeAnswer::Refuse;
            FUndoDirty = true;
            FPendingKeeps.erase(pending);
            FTouched.insert(key);
            return change == TTreeChange::DeleteFile ? TChangeAnswer::Done : TChangeAnswer::GoOn;
        case TTreeChange::WriteInPlace:
        case TTreeChange::RenameFrom:
            if (!CopyWithinTree(tree, relative, kept)) {
                const DWORD code = ::GetLastError();
                RemoveFile(tree, kept);
                ::SetLastError(code ? code : ERROR_WRITE_FAULT);
                return TChangeAnswer::Refuse;
            }
            FPendingKeeps.erase(pending);
            FTouched.insert(key);
            return TChangeAnswer::GoOn;
        default: break;
        }
    }
    auto answer = [](bool written, TChangeAnswer then) { return written ? then : TChangeAnswer::Refuse; };
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!tree.AttributesEx(relative, data)) {
        const DWORD code = ::GetLastError();
        // Only what is missing is made by the change; anything else the change meets as well.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            ::SetLastError(code);
            return TChangeAnswer::GoOn;
        }
        switch (change) {
        case TTreeChange::MakeFolder:
            FMadeFolders.insert(key);
            FTouched.insert(key);
            return answer(Write({TUndoKind::FolderMade, L"", L"", relative}), TChangeAnswer::GoOn);
        case TTreeChange::MakeFile:
        case TTreeChange::WriteFile:
        case TTreeChange::WriteInPlace:
        case TTreeChange::RenameTo:
            FTouched.insert(key);
            return answer(Write({TUndoKind::FileMade, L"", L"", relative}), TChangeAnswer::GoOn);
        default: ::SetLastError(code); return TChangeAnswer::GoOn;
        }
    }
    wchar_t hex[16] = {};
    std::swprintf(hex, 16, L"%lx", static_cast<unsigned long>(data.dwFileAttributes));
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (change == TTreeChange::RemoveFolder) {
            FTouched.insert(key);
            return answer(Write({TUndoKind::FolderRemoved, L"", L"", relative}), TChangeAnswer::GoOn);
        }
        if (change == TTreeChange::SetAttributes && FAttributes.insert(key).second)
            return answer(Write({TUndoKind::Attributes, L"", hex, relative}), TChangeAnswer::GoOn);
        return TChangeAnswer::GoOn;
    }
    // An INI file whose keys the journal holds: the file itself is not kept.
    if (FIniFiles.count(key)) return TChangeAnswer::GoOn;
    switch (change) {
    case TTreeChange::SetAttributes:
        if (FAttributes.insert(key).second)
            return answer(Write({TUndoKind::Attributes, L"", hex, relative}), TChangeAnswer::GoOn);
        return TChangeAnswer::GoOn;
    case TTreeChange::WriteFile:
    case TTreeChange::RenameTo:
    case TTreeChange::DeleteFile: {
        // The file goes into the undo folder whole (a rename: its bytes, times and attributes).
        const std::wstring kept = std::to_wstring(++FNextKept);
        if (!Write({TUndoKind::FileMoved, kept, L"", relative})) return TChangeAnswer::Refuse;
        if (!tree.Rename(relative, FFolder + L"\\" + kept, false)) return TChangeAnswer::Refuse;
        // The kept file's new name is made durable before any folder's entries are (BeforeFlush):
        // a power cut must not leave it under neither name.
        FUndoDirty = true;
        FTouched.insert(key);
        return change == TTreeChange::DeleteFile ? TChangeAnswer::Done : TChangeAnswer::GoOn;
    }
    case TTreeChange::WriteInPlace:
    case TTreeChange::RenameFrom: {
        // The file stays where it is for the change: a copy is kept.
        std::wstring kept;
        if (!KeepByCopy(relative, kept)) return TChangeAnswer::Refuse;
        FTouched.insert(key);
        return answer(Write({TUndoKind::FileCopied, kept, L"", relative}), TChangeAnswer::GoOn);
    }
    default: return TChangeAnswer::GoOn;
    }
}

void TUndoJournal::KeepIniKeys(const std::wstring& path,
                               const std::vector<std::pair<std::wstring, std::wstring>>& keys)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    std::wstring relative;
    if (FPassed || !FTree->Contains(path, &relative) || relative.empty()) return;
    const std::wstring key = FoldedName(relative);
    if (Covered(key) || FIniFiles.count(key)) return;
    if (FTree->Attributes(relative) == INVALID_FILE_ATTRIBUTES) return;   // made by the run: it goes
    TIniFile ini(path);
    if (ini.LoadFailed()) return;   // the write fails as well; the file is then kept whole
    for (const auto& [section, name] : keys) {
        TUndoRecord record{TUndoKind::IniKey, L"", section + L"\t" + name, relative};
        if (const std::optional<std::wstring> value = ini.Content().Value(section, name))
            record.Value += L"\t1\t" + *value;
        else
            record.Value += L"\t0";
        if (!Write(record)) return;
    }
    // From here the file itself is not kept: its keys are (a rewrite may take the file aside
    // and put a new one in its place).
    FIniFiles.insert(key);
    FTouched.insert(key);
}

bool TUndoJournal::Pass(const TUndoCompletion& completion)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (FPassed) return true;
    // Everything before the point durable first (the names the copies' renames gave): from here
    // on it is not undone.
    FlushChanges();
    if (!Write({TUndoKind::Passed, L"", CompletionValue(completion), L""})) return false;
    FPassed = true;
    // From here what was kept is never put back: it goes while the run goes on. The folders
    // changed so far are durable now; the end flushes only those changed after this point.
    FChangedFolders.clear();
    std::vector<std::wstring> kept;
    for (const TUndoRecord& record : FRecords)
        if ((record.Kind == TUndoKind::FileMoved || record.Kind == TUndoKind::FileCopied) && !record.Kept.empty())
            kept.push_back(FFolder + L"\\" + record.Kept);
    try {
        FSweeper = std::thread([tree = FTree, kept = std::move(kept)] {
            for (const std::wstring& name : kept) RemoveFile(*tree, name);
        });
    } catch (...) {
        // No worker to be had: the end removes them with the undo folder.
    }
    return true;
}

void TUndoJournal::JoinSweeper()
{
    if (FSweeper.joinable()) FSweeper.join();
}

void TUndoJournal::FlushChanges()
{
    FlushUndoFolder();
    for (auto it = FChangedFolders.rbegin(); it != FChangedFolders.rend(); ++it) FTree->FlushFolder(*it);
}

void TUndoJournal::StopListening()
{
    SetTreeChanges(nullptr);
    if (FJournal) ::CloseHandle(FJournal);
    FJournal = nullptr;
}

void TUndoJournal::Commit()
{
    JoinSweeper();
    StopListening();
    const bool sticky = !FTree->Refusal().Refused();
    FTree->SetSticky(false);
    // What the run did is made durable before what would undo it goes: the entries of every
    // folder it changed after the point of no return (the names its renames gave; the point
    // itself made the earlier ones durable), deepest first.
    FlushChanges();
    RemoveUndoFolder(*FTree, FFolder);
    FTree->SetSticky(sticky);
    RemovePointer();
}

std::vector<std::wstring> TUndoJournal::Undo()
{
    StopListening();
    FTree->SetSticky(false);
    TUndone undone = UndoRecords(*FTree, FFolder, FRecords);
    RemoveUndoFolder(*FTree, FFolder);
    if (FRootMade) {
        if (!RemoveTree(*FTree, L"")) ++undone.Failed;
    }
    RemovePointer();
    return {UndoneText(undone, FRootMade)};
}

std::vector<std::wstring> FinishInterruptedRun()
{
    const std::optional<TPointer> pointer = ReadPointer();
    if (!pointer) return {};
    std::vector<std::wstring> lines;
    const std::wstring where = pointer->InstallDir;
    lines.push_back(L"Найден журнал прерванной установки в " + where);
    auto refuse = [&lines](const std::wstring& why) {
        lines.push_back(L"Журнал прерванной установки не принят (" + why + L"); ничего не изменено");
        RemovePointer();
        return lines;
    };
    if (where.size() < 4 || where.back() != L'\\' || !IsUndoFolderName(pointer->Folder) ||
        pointer->RunId.size() != 32)
        return refuse(L"запись в реестре повреждена");
    unsigned long code = 0;
    TTreeRefusal refusal;
    std::unique_ptr<TAnchoredTree> tree = TAnchoredTree::Open(where, false, code, refusal);
    if (!tree) {
        if (refusal.Refused()) return refuse(LinkRefusalText(refusal.Path, refusal.Why));
        return refuse(L"папка " + where + L" не открывается: " + SystemErrorText(code));
    }
    tree->SetSticky(false);
    HANDLE folder = tree->Folder(pointer->Folder);
    if (!folder) return refuse(L"папка отмены " + pointer->Folder + L" не найдена или это ссылка");
    if (const std::wstring why = AdminOnlyFolderReason(folder); !why.empty()) return refuse(why);
    std::string text;
    {
        UniqueHandle file(tree->OpenFile(pointer->Folder + L"\\" + kJournalName, GENERIC_READ, FILE_SHARE_READ,
                                         OPEN_EXISTING, 0));
        if (!file) {
            // The run had begun to take its journal away: only the folder is left.
            RemoveUndoFolder(*tree, pointer->Folder);
            RemovePointer();
            lines.push_back(L"Журнала в папке отмены нет: папка удалена");
            return lines;
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > LONGLONG(kLargestJournal))
            return refuse(L"журнал не читается");
        text.resize(size_t(size.QuadPart));
        DWORD read = 0;
        if (!text.empty() && (!::ReadFile(file.Get(), text.data(), DWORD(text.size()), &read, nullptr) ||
                              read != text.size()))
            return refuse(L"журнал не читается");
    }
    const std::optional<TUndoJournalText> journal = ParseUndoJournal(text);
    if (!journal || journal->Header.RunId != pointer->RunId) return refuse(L"журнал не этой установки");
    TAnchorScope anchor(tree.get());
    std::optional<TUndoCompletion> completion;
    for (const TUndoRecord& record : journal->Records)
        if (record.Kind == TUndoKind::Passed) completion = ParseCompletion(record.Value);
    if (completion) {
        // The programs of the medium had run: the run is finished, not undone.
        const std::wstring chosen = where + L"backup\\" + completion->ReleaseLevel;
        UpdateReleaseInfo(where, ReleaseLevelOf(chosen));
        std::wstring linkPath;
        CreateShortcut(where + completion->MainProgram, 0, L"", L"", L"", completion->DisplayName,
                       completion->ProductName, linkPath);
        const std::optional<long long> release = ReleaseKeyOf(chosen);
        for (const std::wstring& line :
             RegisterCompletedRun(where, completion->SourceDir, completion->RuntimeSet, linkPath,
                                  release ? ReleaseVersionText(*release) : L""))
            lines.push_back(line);
        lines.push_back(L"Прерванная установка завершена: записаны уровень выпуска " + completion->ReleaseLevel +
                        L", ярлык и запись об установке");
    } else {
        TUndone undone = UndoRecords(*tree, pointer->Folder, journal->Records);
        if (journal->Header.RootMade) {
            RemoveUndoFolder(*tree, pointer->Folder);
            if (!RemoveTree(*tree, L"")) ++undone.Failed;
            RemovePointer();
            lines.push_back(UndoneText(undone, true));
            return lines;
        }
        lines.push_back(UndoneText(undone, false));
    }
    // What the ended run left under its temporary names in the folders it wrote goes (an
    // interrupted replace gets its old file back).
    std::set<std::wstring> folders{L""};
    for (const TUndoRecord& record : journal->Records) {
        const size_t slash = record.Place.find_last_of(L'\\');
        if (!record.Place.empty()) folders.insert(slash == std::wstring::npos ? L"" : FoldedName(record.Place.substr(0, slash)));
    }
    for (const std::wstring& folder : folders)
        if (tree->Attributes(folder) != INVALID_FILE_ATTRIBUTES) SweepDurableLeftovers(where + folder);
    RemoveUndoFolder(*tree, pointer->Folder);
    RemovePointer();
    return lines;
}
