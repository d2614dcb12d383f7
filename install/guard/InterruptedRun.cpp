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
    std::string text;
    {
        UniqueHandle file(tree->OpenFile(pointer->Folder + L"\\" + kUndoJournalName, GENERIC_READ, FILE_SHARE_READ,
                                         OPEN_EXISTING, 0));
        if (!file) {
            // The run had begun to take its journal away: only the folder is left.
            RemoveUndoFolder(*tree, pointer->Folder);
            RemoveUndoPointer();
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
            if (!RemoveHeldTree(*tree, L"")) ++undone.Failed;
            RemoveUndoPointer();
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
    RemoveUndoPointer();
    return lines;
}
