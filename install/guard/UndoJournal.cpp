#include "install/guard/UndoJournal.h"

#include <windows.h>

#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/IniFile.h"
#include "framework/Random.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/IniText.h"
#include "install/guard/FolderOwner.h"
#include "install/guard/UndoFolder.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <optional>

namespace {

// The answer to a change whose line had to be written first.
TChangeAnswer Written(bool written) { return written ? TChangeAnswer::GoOn : TChangeAnswer::Refuse; }

// The folders' entries flushed on a few threads at once, all done at the return: a disk commits
// flushes that come together in one go, where one after the other each waits for its own.
void FlushTogether(TAnchoredTree& tree, const std::vector<std::wstring>& folders)
{
    constexpr size_t kThreads = 4;
    std::atomic<size_t> next{0};
    auto work = [&tree, &folders, &next] {
        for (size_t i = next++; i < folders.size(); i = next++) tree.FlushFolder(folders[i]);
    };
    std::vector<std::thread> threads;
    try {
        for (size_t t = 1; t < std::min(kThreads, folders.size()); ++t) threads.emplace_back(work);
    } catch (...) {
        // Fewer threads: this one does the rest.
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

// Attributes as the journal's line holds them (hexadecimal).
std::wstring AttributesText(DWORD attributes)
{
    wchar_t hex[16] = {};
    std::swprintf(hex, 16, L"%lx", static_cast<unsigned long>(attributes));
    return hex;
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
    journal->FFolder = std::wstring(kUndoFolderPrefix) + journal->FRunId + kUndoFolderSuffix;
    auto fail = [&failure](const std::wstring& what) {
        failure = what + L": " + SystemErrorText(::GetLastError());
        return nullptr;
    };
    const TAdminOnlySecurity security;
    if (!security.Get() || !tree.CreateFolder(journal->FFolder, security.Get()))
        return fail(L"папка для отмены установки не создана");
    UniqueHandle file(
        tree.OpenFile(journal->FFolder + L"\\" + kUndoJournalName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0));
    if (!file) return fail(L"журнал установки не создан");
    const std::string header = UndoHeaderLine({journal->FRunId, rootMade});
    DWORD written = 0;
    if (!::WriteFile(file.Get(), header.data(), DWORD(header.size()), &written, nullptr) ||
        written != header.size() || !::FlushFileBuffers(file.Get()))
        return fail(L"журнал установки не записан");
    tree.FlushFolder(journal->FFolder);
    tree.FlushFolder(L"");
    if (!WriteUndoPointer({tree.Root(), journal->FFolder, journal->FRunId})) {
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
        RemoveHeldFile(*FTree, FFolder + L"\\" + kept);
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
    if (auto pending = FPendingKeeps.find(key); pending != FPendingKeeps.end()) {
        if (std::optional<TChangeAnswer> answer = KeepPending(tree, change, relative, pending->second)) {
            if (*answer != TChangeAnswer::Refuse) {
                FPendingKeeps.erase(pending);
                FTouched.insert(key);
            }
            return *answer;
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!tree.AttributesEx(relative, data)) return BeforeMaking(change, relative, key);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return BeforeFolderChange(change, relative, key, data.dwFileAttributes);
    // An INI file whose keys the journal holds: the file itself is not kept.
    if (FIniFiles.count(key)) return TChangeAnswer::GoOn;
    return BeforeFileChange(tree, change, relative, key, data.dwFileAttributes);
}

std::optional<TChangeAnswer> TUndoJournal::KeepPending(TAnchoredTree& tree, TTreeChange change,
                                                       const std::wstring& relative, const std::wstring& keptName)
{
    // A file of a batch whose line is written already: kept now, under the name that line gives.
    const std::wstring kept = FFolder + L"\\" + keptName;
    switch (change) {
    case TTreeChange::WriteFile:
    case TTreeChange::RenameTo:
    case TTreeChange::DeleteFile:
        if (!tree.Rename(relative, kept, false)) return TChangeAnswer::Refuse;
        FUndoDirty = true;
        return change == TTreeChange::DeleteFile ? TChangeAnswer::Done : TChangeAnswer::GoOn;
    case TTreeChange::WriteInPlace:
    case TTreeChange::RenameFrom:
        if (!CopyWithinTree(tree, relative, kept)) {
            const DWORD code = ::GetLastError();
            RemoveHeldFile(tree, kept);
            ::SetLastError(code ? code : ERROR_WRITE_FAULT);
            return TChangeAnswer::Refuse;
        }
        return TChangeAnswer::GoOn;
    default: return std::nullopt;
    }
}

TChangeAnswer TUndoJournal::BeforeMaking(TTreeChange change, const std::wstring& relative, const std::wstring& key)
{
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
        return Written(Write({TUndoKind::FolderMade, L"", L"", relative}));
    case TTreeChange::MakeFile:
    case TTreeChange::WriteFile:
    case TTreeChange::WriteInPlace:
    case TTreeChange::RenameTo:
        FTouched.insert(key);
        return Written(Write({TUndoKind::FileMade, L"", L"", relative}));
    default: ::SetLastError(code); return TChangeAnswer::GoOn;
    }
}

TChangeAnswer TUndoJournal::BeforeFolderChange(TTreeChange change, const std::wstring& relative,
                                               const std::wstring& key, DWORD attributes)
{
    if (change == TTreeChange::RemoveFolder) {
        FTouched.insert(key);
        return Written(Write({TUndoKind::FolderRemoved, L"", L"", relative}));
    }
    if (change == TTreeChange::SetAttributes && FAttributes.insert(key).second)
        return Written(Write({TUndoKind::Attributes, L"", AttributesText(attributes), relative}));
    return TChangeAnswer::GoOn;
}

TChangeAnswer TUndoJournal::BeforeFileChange(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative,
                                             const std::wstring& key, DWORD attributes)
{
    switch (change) {
    case TTreeChange::SetAttributes:
        if (FAttributes.insert(key).second)
            return Written(Write({TUndoKind::Attributes, L"", AttributesText(attributes), relative}));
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
        return Written(Write({TUndoKind::FileCopied, kept, L"", relative}));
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
            for (const std::wstring& name : kept) RemoveHeldFile(*tree, name);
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
    // The kept files' names first; then every changed folder's, all before the caller goes on.
    FlushUndoFolder();
    FlushTogether(*FTree, std::vector<std::wstring>(FChangedFolders.rbegin(), FChangedFolders.rend()));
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
    RemoveUndoPointer();
}

std::vector<std::wstring> TUndoJournal::Undo()
{
    StopListening();
    FTree->SetSticky(false);
    TUndone undone = UndoRecords(*FTree, FFolder, FRecords);
    RemoveUndoFolder(*FTree, FFolder);
    if (FRootMade) {
        if (!RemoveHeldTree(*FTree, L"")) ++undone.Failed;
    }
    RemoveUndoPointer();
    return {UndoneText(undone, FRootMade)};
}

