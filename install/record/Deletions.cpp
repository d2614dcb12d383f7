#include "install/record/Deletions.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "install/copy/FileOps.h"
#include "install/guard/HeldFiles.h"
#include "install/record/Registration.h"

namespace {

// Every file left in the folder tree, as relative names; a folder that is a link (a reparse point)
// is named with its "\\" and not entered.
std::vector<std::wstring> FilesLeft(const std::wstring& root)
{
    std::vector<std::wstring> files;
    WalkFolderTree(root, [&](const TWalkEntry& file) { files.push_back(file.Name); },
                   [&](const TWalkEntry& folder) {
                       if (!(folder.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
                       files.push_back(folder.Name + L"\\");
                       return false;
                   });
    return files;
}

// "file (reason)", as the last box lists what could not be removed.
std::wstring WithReason(const std::wstring& item, DWORD code)
{
    return code ? item + L" (" + SystemErrorText(code) + L")" : item;
}

std::wstring Join(const std::wstring& final, const std::wstring& relative)
{
    if (final.empty()) return {};
    std::wstring name = relative;
    while (!name.empty() && name.back() == L'\\') name.pop_back();
    return final.back() == L'\\' ? final + name : final + L"\\" + name;
}

enum class TClaimed { Held, Gone, Elsewhere, Refused };

// Opens the file for deletion (the link itself where it is one) and checks that it lies where
// `expected` (its final path without links) says. Refused: another program holds it, or it cannot
// be deleted (reason, code: the system's error code); Elsewhere: a link on the way leads elsewhere
// (reason: where), handle closed.
TClaimed Claim(const std::wstring& path, const std::wstring& expected, TClaim& claim, std::wstring& reason, DWORD& code)
{
    claim.Path = path;
    claim.Expected = expected;
    claim.File.Reset(OpenForDeletion(path));
    if (!claim.File) {
        code = ::GetLastError();
        claim.File.Reset();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return TClaimed::Gone;
        // The held tree met a link on the way (or in its place where one cannot be).
        if (code == ERROR_CANT_ACCESS_FILE && AnchoredTree() && AnchoredTree()->Contains(path)) {
            const TTreeRefusal refusal = AnchoredTree()->LastRefusal();
            reason = refusal.Path + L": " + refusal.Why;
            return TClaimed::Elsewhere;
        }
        reason = SystemErrorText(code);
        return TClaimed::Refused;
    }
    const std::wstring final = FinalPathOf(claim.File.Get());
    if (expected.empty() || final.empty() || !SamePlace(final, expected)) {
        claim.File.Reset();
        reason = final.empty() ? std::wstring(L"неизвестное место") : final;
        return TClaimed::Elsewhere;
    }
    return TClaimed::Held;
}

// Deletes a claimed file through its handle only (the read-only attribute cleared first): a file
// whose deletion the system refuses stays; nothing is deleted by name.
bool DeleteClaimed(TClaim& claim)
{
    if (!claim.File) return true;
    const bool marked = DeleteThroughHandle(claim.File.Get());
    const DWORD code = ::GetLastError();
    claim.File.Reset();
    ::SetLastError(code);
    return marked;
}

}  // namespace

bool TRemoval::RetryAfter(const std::wstring& text, const std::wstring& item, DWORD code, bool& stop)
{
    TRunError error;
    error.Text = text;
    error.Item = item;
    error.Code = code;
    error.CanIgnore = true;
    error.CanRetry = true;
    error.Recommended = TErrorAnswer::Ignore;
    const TErrorAnswer answer = ReportError(FUI, error);
    if (answer == TErrorAnswer::Retry) return true;
    stop = answer == TErrorAnswer::Stop;
    return false;
}

bool TRemoval::ClaimAll(const TRemovalPlan& plan, const std::vector<std::wstring>& links, std::vector<TClaim>& claims)
{
    std::vector<std::pair<std::wstring, std::wstring>> paths;   // the name and its expected final path
    for (const std::wstring& name : plan.Files) paths.emplace_back(FDir + name, Join(FFinal, name));
    for (const std::wstring& path : links) paths.emplace_back(path, ExpectedFinalPath(path));
    FProgress.Plan(paths.size());
    // A check tried again begins its line again: the window shows one check line, its last.
    int line = -1;
    for (;;) {
        if (line < 0) line = FUI.BeginStep(L"Проверка файлов перед удалением");
        else FUI.BeginStepAgain(line, L"Проверка файлов перед удалением");
        claims.clear();
        claims.reserve(paths.size());
        std::vector<std::wstring> elsewhere;
        std::wstring held, reason;
        DWORD code = ERROR_SUCCESS;
        for (const auto& [path, expected] : paths) {
            TClaim claim;
            const TClaimed claimed = Claim(path, expected, claim, reason, code);
            if (claimed == TClaimed::Refused) {
                held = path;
                break;
            }
            if (claimed == TClaimed::Held) claims.push_back(std::move(claim));
            else if (claimed == TClaimed::Elsewhere) elsewhere.push_back(path + L" (ведёт в " + reason + L")");
            FProgress.Chunk(0, path);
        }
        if (held.empty() && FProgress.GoOn()) {
            FUI.EndStep(line, TStepEnd::Done);
            for (const std::wstring& path : elsewhere)
                FUI.LogLine(L"Сохранён файл " + path +
                         L": путь ведёт через ссылку в другое место, удаление через ссылки не выполняется");
            return true;
        }
        claims.clear();   // every handle closed: nothing was deleted
        FUI.EndStep(line, TStepEnd::Failed);
        if (held.empty()) {
            // Stopped (the window was closed) before the first deletion.
            FResult.SetEnd(TRemovalEnd::Declined, L"Удаление прекращено: окно программы закрыто. Ничего не удалено.");
            return false;
        }
        TRunError error;
        error.Kind = TErrorKind::FilesHeld;
        const std::wstring heldText =
            L"Файл " + held + L" используется другой программой и не может быть удалён (" + reason + L").";
        // The question names who holds it, as the installer's does (install/guard/HeldFiles.h).
        const std::vector<std::wstring> holders = ProgramsHoldingFiles({held});
        const std::vector<TComplexProgram> programs = ComplexProgramsRunning(FDir);
        error.Text = heldText + HoldersText(holders, programs);
        error.Item = held;
        error.Code = code;
        error.Held = {{held, reason, code}};
        error.Holders = holders;
        for (const TComplexProgram& program : programs) error.Holders.push_back(program.Path);
        error.CanRetry = true;
        if (ReportError(FUI, error) != TErrorAnswer::Retry) {
            FResult.SetEnd(TRemovalEnd::FilesHeld, heldText + L" Удаление прекращено. Ничего не удалено.");
            return false;
        }
    }
}

bool TRemoval::DeleteFiles(std::vector<TClaim>& claims)
{
    FUI.LogLine(L"Удаление файлов и ярлыков комплекса (" + std::to_wstring(claims.size()) + L")");
    bool stop = false;
    for (TClaim& claim : claims) {
        if (stop) break;
        FProgress.Chunk(0, claim.Path);
        if (claim.File) {
            bool deleted = DeleteClaimed(claim);
            while (!deleted) {
                DWORD code = ::GetLastError();
                FUI.LogLine(L"Файл " + claim.Path + L" не удалён");
                if (!RetryAfter(L"Не удалось удалить файл " + claim.Path + L" (" + SystemErrorText(code) + L").",
                                claim.Path, code, stop)) {
                    Failed.push_back(WithReason(claim.Path, code));
                    break;
                }
                // Opened again and checked again: still only through the handle.
                std::wstring reason;
                const std::wstring path = claim.Path, expected = claim.Expected;
                const TClaimed again = Claim(path, expected, claim, reason, code);
                if (again == TClaimed::Gone) deleted = true;
                else if (again == TClaimed::Held) deleted = DeleteClaimed(claim);
                else if (again == TClaimed::Elsewhere) {
                    FUI.LogLine(L"Сохранён файл " + path + L" (ведёт в " + reason +
                             L"): путь ведёт через ссылку в другое место, удаление через ссылки не выполняется");
                    break;
                } else {
                    ::SetLastError(code);
                }
            }
            if (deleted) FUI.LogLine(L"Удалён файл " + claim.Path);
        }
        FProgress.Chunk(1, claim.Path);
    }
    claims.clear();   // what is left unclaimed (a stop) is not deleted
    return !stop;
}

void TRemoval::DeleteFolders(const TRemovalPlan& plan)
{
    // Deepest first, through a handle; a folder that still holds something (a kept file) stays
    // without a word; a folder that leads elsewhere is kept; a link in its place goes as a link.
    for (const std::wstring& name : plan.Folders) {
        TClaim claim;
        std::wstring where;
        DWORD code = 0;
        const TClaimed claimed = Claim(FDir + name, Join(FFinal, name), claim, where, code);
        if (claimed == TClaimed::Elsewhere)
            FUI.LogLine(L"Сохранена папка " + FDir + name + L": это ссылка на " + where +
                     L"; ни она, ни то, на что она указывает, не удаляются");
        else if (claimed == TClaimed::Held && DeleteClaimed(claim))
            FUI.LogLine(L"Удалена папка " + FDir + name);
    }
}

bool TRemoval::DeleteEntry()
{
    const std::wstring registered = RegisteredInstallDir();
    if (!registered.empty() && !SameName(registered, FDir)) return true;
    bool stop = false;
    for (;;) {
        if (UnregisterInstallation()) {
            if (!registered.empty()) FUI.LogLine(L"Удалены сведения о комплексе из списка установленных программ");
            return true;
        }
        FUI.LogLine(L"Сведения о комплексе в списке установленных программ не удалены");
        const std::wstring what = L"сведения о комплексе в списке установленных программ";
        if (!RetryAfter(L"Не удалось удалить " + what + L".", std::wstring(kUninstallKey), 0, stop)) {
            Failed.push_back(what);
            return !stop;
        }
    }
}

void TRemoval::DeleteRecord(bool recorded, const std::wstring& recordFolder, bool oldLayout)
{
    if (!recorded) return;
    RemoveDurableLeftovers(recordFolder + kInstallRecordName);
    RemoveDurableLeftovers(recordFolder + kUninstallerName);
    const std::wstring path = recordFolder + kInstallRecordName;
    bool stop = false;
    for (;;) {
        std::wstring why;
        if (DeleteNoLink(path, L"", why)) {
            FUI.LogLine(L"Удалён список установленных файлов " + path);
            break;
        }
        const DWORD code = ::GetLastError();
        FUI.LogLine(L"Список установленных файлов " + path + L" не удалён");
        if (!RetryAfter(L"Не удалось удалить список установленных файлов " + path + L" (" + why + L").", path, code,
                        stop)) {
            Failed.push_back(path + L" (" + why + L")");
            return;
        }
    }
    // A list an earlier version left in the install folder goes with it.
    std::wstring why;
    if (!oldLayout && FileExists(FDir + kInstallRecordName))
        DeleteNoLink(FDir + kInstallRecordName, Join(FFinal, kInstallRecordName), why);
}

void TRemoval::DeleteUninstaller(bool recorded, const std::wstring& recordFolder, bool oldLayout,
                                 const std::wstring& self, const std::wstring& selfName)
{
    if (recorded && !oldLayout) {
        const std::wstring uninstaller = recordFolder + kUninstallerName;
        if (SamePlace(self, uninstaller)) {
            FResult.SelfDeletionFolder = recordFolder;
        } else {
            std::wstring why;
            if (DeleteNoLink(uninstaller, L"", why)) ::RemoveDirectoryW(recordFolder.c_str());
            else FUI.LogLine(L"Программа удаления " + uninstaller + L" не удалена: " + why);
        }
    } else if (!selfName.empty() && SameName(selfName, kUninstallerName)) {
        // An uninstaller of an earlier installation in the install folder itself.
        FResult.SelfDeletionFolder = FDir;
    }
}

void TRemoval::ListKept(const std::wstring& selfName)
{
    for (const std::wstring& name : FilesLeft(FDir))
        if (!SameName(name, selfName)) FResult.Kept.push_back(name);
    for (const std::wstring& name : FResult.Kept) FUI.LogLine(L"Сохранён файл " + FDir + name);
    if (FResult.Kept.empty() && selfName.empty() && FsRemoveDirectory(FDir)) FUI.LogLine(L"Удалена папка " + FDir);
    FResult.FolderRemoved = FResult.Kept.empty();
}

