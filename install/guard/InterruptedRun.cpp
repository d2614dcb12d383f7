// The next start's first work: the journal of a run that was ended (a kill, a power cut) found
// through the registry's pointer, checked, and the run undone or its records completed.
#include "install/guard/UndoJournal.h"

#include <windows.h>

#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "install/guard/FolderOwner.h"
#include "install/guard/UndoFolder.h"
#include "install/portable/BackupChoice.h"
#include "install/portable/ReleaseOrder.h"
#include "install/record/Registration.h"
#include "install/steps/ReleaseInfo.h"
#include "install/steps/Shortcut.h"

#include <optional>
#include <set>

namespace {

// The journal's text as the undo folder holds it; empty with `why` set where it cannot be read,
// nullopt where there is no journal (the run had begun to take it away).
std::optional<std::string> ReadJournal(TAnchoredTree& tree, const std::wstring& folder, std::wstring& why)
{
    UniqueHandle file(tree.OpenFile(folder + L"\\" + kUndoJournalName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    if (!file) return std::nullopt;
    std::string text;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > LONGLONG(kLargestJournal)) {
        why = L"журнал не читается";
        return text;
    }
    text.resize(size_t(size.QuadPart));
    DWORD read = 0;
    if (!text.empty() &&
        (!::ReadFile(file.Get(), text.data(), DWORD(text.size()), &read, nullptr) || read != text.size())) {
        why = L"журнал не читается";
        text.clear();
    }
    return text;
}

// The programs of the medium had run: the run is finished, not undone (the release level, the
// shortcut, the record and the entry).
void CompleteRecords(const std::wstring& where, const TUndoCompletion& completion, std::vector<std::wstring>& lines)
{
    const std::wstring chosen = where + L"backup\\" + completion.ReleaseLevel;
    UpdateReleaseInfo(where, ReleaseLevelOf(chosen));
    std::wstring linkPath;
    CreateShortcut(where + completion.MainProgram, 0, L"", L"", L"", completion.DisplayName, completion.ProductName,
                   linkPath);
    const std::optional<long long> release = ReleaseKeyOf(chosen);
    for (const std::wstring& line : RegisterCompletedRun(where, completion.SourceDir, completion.RuntimeSet, linkPath,
                                                         release ? ReleaseVersionText(*release) : L""))
        lines.push_back(line);
    lines.push_back(L"Прерванная установка завершена: записаны уровень выпуска " + completion.ReleaseLevel +
                    L", ярлык и запись об установке");
}

// What the ended run left under its temporary names in the folders it wrote goes (an interrupted
// replace gets its old file back).
void SweepWrittenFolders(TAnchoredTree& tree, const std::wstring& where, const std::vector<TUndoRecord>& records)
{
    std::set<std::wstring> folders{L""};
    for (const TUndoRecord& record : records) {
        const size_t slash = record.Place.find_last_of(L'\\');
        if (!record.Place.empty())
            folders.insert(slash == std::wstring::npos ? L"" : FoldedName(record.Place.substr(0, slash)));
    }
    for (const std::wstring& folder : folders)
        if (tree.Attributes(folder) != INVALID_FILE_ATTRIBUTES) SweepDurableLeftovers(where + folder);
}

}  // namespace

std::vector<std::wstring> FinishInterruptedRun()
{
    const std::optional<TUndoPointer> pointer = ReadUndoPointer();
    if (!pointer) return {};
    std::vector<std::wstring> lines;
    const std::wstring where = pointer->InstallDir;
    lines.push_back(L"Найден журнал прерванной установки в " + where);
    auto refuse = [&lines](const std::wstring& why) {
        lines.push_back(L"Журнал прерванной установки не принят (" + why + L"); ничего не изменено");
        RemoveUndoPointer();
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
    std::wstring unreadable;
    const std::optional<std::string> text = ReadJournal(*tree, pointer->Folder, unreadable);
    if (!text) {
        // The run had begun to take its journal away: only the folder is left.
        RemoveUndoFolder(*tree, pointer->Folder);
        RemoveUndoPointer();
        lines.push_back(L"Журнала в папке отмены нет: папка удалена");
        return lines;
    }
    if (!unreadable.empty()) return refuse(unreadable);
    const std::optional<TUndoJournalText> journal = ParseUndoJournal(*text);
    if (!journal || journal->Header.RunId != pointer->RunId) return refuse(L"журнал не этой установки");
    TAnchorScope anchor(tree.get());
    std::optional<TUndoCompletion> completion;
    for (const TUndoRecord& record : journal->Records)
        if (record.Kind == TUndoKind::Passed) completion = ParseCompletion(record.Value);
    if (completion) {
        CompleteRecords(where, *completion, lines);
    } else {
        TUndone undone = UndoRecords(*tree, pointer->Folder, journal->Records);
        if (journal->Header.RootMade) {
            RemoveUndoFolder(*tree, pointer->Folder);
            if (!RemoveHeldTree(*tree, L"")) ++undone.Failed;
            RemoveUndoPointer();
            lines.push_back(UndoneText(undone, true));
            return lines;
        }
        lines.push_back(UndoneText(undone, false));
    }
    SweepWrittenFolders(*tree, where, journal->Records);
    RemoveUndoFolder(*tree, pointer->Folder);
    RemoveUndoPointer();
    return lines;
}
