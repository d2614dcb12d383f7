#include "install/record/Uninstall.h"

#include "framework/AnchoredTree.h"
#include "framework/KnownFolder.h"
#include "framework/DurableFile.h"

#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/ProgramPath.h"
#include "framework/Random.h"
#include "framework/SysError.h"
#include "install/copy/FileOps.h"
#include "install/guard/HeldFiles.h"
#include "install/record/InstallRecord.h"
#include "install/steps/Launch.h"
#include "install/run/ProgressReport.h"
#include "install/record/Registration.h"
#include "framework/portable/PathParts.h"
#include "install/steps/Shortcut.h"

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b) { return SamePlace(a, b); }

// The name of path relative to folder (ending with "\\"), or empty when it is not inside it.
std::wstring RelativeTo(const std::wstring& folder, const std::wstring& path)
{
    if (path.size() <= folder.size() || !SameName(std::wstring_view(path).substr(0, folder.size()), folder)) return {};
    return path.substr(folder.size());
}

std::wstring FolderOf(const std::wstring& path)
{
    return FolderPart(path);
}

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

// A file opened for deletion, with no sharing: nobody else can open it until it is deleted.
struct TClaim {
    std::wstring Path;
    std::wstring Expected;   // its final path, as its name in the install folder gives it
    UniqueHandle File;
};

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

// The record of installDir: beside the entry's uninstaller (either root) when it names installDir,
// otherwise the one an earlier version kept in installDir. folder receives where it lies; false
// when there is none (error empty) or it is damaged (error says why).
bool FindRecord(const std::wstring& installDir, TInstallRecord& record, std::wstring& folder, std::wstring& error)
{
    for (TRegistrationRoot root : {TRegistrationRoot::Machine, TRegistrationRoot::User}) {
        const std::wstring place = UninstallerFolder(root);
        if (place.empty() || !FileExists(place + kInstallRecordName)) continue;
        TInstallRecord found;
        std::wstring why;
        const bool read = ReadInstallRecord(place, found, why);
        if (read && SameName(found.InstallDir, installDir)) {
            record = found;
            folder = place;
            error.clear();
            return true;
        }
        // A damaged record beside the uninstaller of this registered installation.
        if (!read && !why.empty() && SameName(RegisteredInstallDir(), installDir)) {
            folder = place;
            error = why;
            return false;
        }
    }
    folder = installDir;
    if (!ReadInstallRecord(installDir, record, error)) return false;
    if (!record.InstallDir.empty() && !SameName(record.InstallDir, installDir)) {
        error = L"список установленных файлов " + installDir + kInstallRecordName + L" относится к другой папке " +
                record.InstallDir;
        record = {};
        return false;
    }
    return true;
}

// The file name of the run's desktop link: the product name of the program's string table
// (entry 1) and ".lnk"; empty where the program has none (the link is then kept).
std::wstring ProductLinkFileName()
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), 1, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text ? std::wstring(text, size_t(length)) + L".lnk" : std::wstring();
}

std::wstring KeptText(const std::wstring& installDir, const std::vector<std::wstring>& kept)
{
    if (kept.empty()) return L"";
    std::wstring text = L"В папке " + installDir + L" сохранены файлы:";
    const size_t shown = std::min<size_t>(kept.size(), 12);
    for (size_t i = 0; i < shown; ++i) text += L"\r\n    " + kept[i];
    if (kept.size() > shown) text += L"\r\n    и ещё файлов: " + std::to_wstring(kept.size() - shown);
    return text;
}

std::wstring QuestionText(const std::wstring& installDir)
{
    return L"Удалить комплекс \"Торвейн-Vozire\"?\r\n\r\n"
           L"Папка комплекса: " + installDir + L"\r\n\r\n"
           L"Будут удалены: программы и библиотеки комплекса, файлы сервера базы данных, резервные копии, "
           L"программа обновления, программа установки драйвера интерфейсного блока, ярлык на рабочем столе "
           L"и сведения о комплексе в списке установленных программ.\r\n\r\n"
           L"Будут сохранены: база данных (папка DTAfb), настройки (папка Settings), журналы, записи обследований "
           L"и все файлы, созданные не программой установки, а также установленные шрифты.";
}

// The removal's steps after the question, as the installation engine has its steps: what fails
// is reported to the side and its answer followed; what could not be removed is collected for the
// last box. Nothing goes through a link: every file and folder is opened for deletion and its
// final path compared with the one its recorded name gives (framework/LinkGuard.h).
class TRemoval {
public:
    TRemoval(const std::wstring& installDir, TRunUI& ui, TUninstallResult& result)
        : FDir(installDir), FUI(ui), FResult(result), FProgress(ui)
    {
    }
    TProgressReport& Progress() { return FProgress; }

    // The install folder's final path (no link on the way), the expected place of its files.
    void SetFinalFolder(const std::wstring& final) { FFinal = final; }
    // Opens every file and link to delete; false when the run ends here (nothing was deleted).
    // What lies elsewhere than its name says (a link on the way) is kept and named in the log.
    bool ClaimAll(const TRemovalPlan& plan, const std::vector<std::wstring>& links, std::vector<TClaim>& claims);
    // Deletes what was claimed; false when the answer to a failure was to stop.
    bool DeleteFiles(std::vector<TClaim>& claims);
    void DeleteFolders(const TRemovalPlan& plan);
    // The entry (only where it names this folder: another installation keeps its own); false
    // when the answer to a failure was to stop.
    bool DeleteEntry();
    // The list of installed files in recordFolder (what an installation ended while writing it may
    // have left too), and one an earlier version left in the install folder.
    void DeleteRecord(bool recorded, const std::wstring& recordFolder, bool oldLayout);
    // The entry's uninstaller in its folder of the complex's own: now, or (when it is the running
    // program) after it has ended (SelfDeletionFolder).
    void DeleteUninstaller(bool recorded, const std::wstring& recordFolder, bool oldLayout, const std::wstring& self,
                           const std::wstring& selfName);
    // What stays; the install folder goes when nothing does (and the uninstaller is elsewhere).
    void ListKept(const std::wstring& selfName);

    // What could not be removed, each with its reason.
    std::vector<std::wstring> Failed;

private:
    // Reports a failure to remove item, where the run goes on after it; true: try again.
    bool RetryAfter(const std::wstring& text, const std::wstring& item, DWORD code, bool& stop);
    const std::wstring& FDir;
    TRunUI& FUI;
    TUninstallResult& FResult;
    TProgressReport FProgress;
    std::wstring FFinal;
};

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
            FResult.ExitCode = ucDeclined;
            FResult.Message = L"Удаление прекращено: окно программы закрыто. Ничего не удалено.";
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
            FResult.ExitCode = ucHeld;
            FResult.Message = heldText + L" Удаление прекращено. Ничего не удалено.";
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
        if (SamePath(self, uninstaller)) {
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

}  // namespace

std::wstring ProductLinkRefusal(const std::wstring& linkPath, const std::wstring& installDir,
                                const std::wstring& linkFileName)
{
    // In the current user's or the common desktop (as the shell names them, and as the registry's
    // "Shell Folders" values the run's link folder comes from name them).
    const std::vector<std::wstring> desktops = DesktopFolders();
    if (DirectlyInOneOf(linkPath, desktops).empty()) return L"ярлык лежит не на рабочем столе";
    if (linkFileName.empty() || !SameName(NamePart(linkPath), linkFileName))
        return L"это не ярлык, созданный программой установки (другое имя)";
    // Pointing into the install folder, as the shell reads the link.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring target;
    {
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        wchar_t path[MAX_PATH + 1] = {};
        if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) &&
            SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    if (target.empty() || !IsInsideFolder(target, installDir))
        return L"ярлык указывает не в папку установки" + (target.empty() ? std::wstring() : L" (" + target + L")");
    return {};
}

std::wstring UninstallFolderFor(bool dirGiven, const std::wstring& dir, const std::wstring& self)
{
    if (dirGiven) return dir;
    const std::wstring folder = FolderOf(self);
    if (folder.empty()) return RegisteredInstallDir();
    // A record beside the uninstaller names its install folder (however the folder was reached).
    TInstallRecord record;
    std::wstring error;
    if (ReadInstallRecord(folder, record, error) && !record.InstallDir.empty()) return record.InstallDir;
    for (TRegistrationRoot root : {TRegistrationRoot::Machine, TRegistrationRoot::User})
        if (SameName(folder, UninstallerFolder(root))) return RegisteredInstallDir();
    // An uninstaller of an earlier version in the install folder itself.
    if (FileExists(folder + kInstallRecordName) || SameName(self.substr(folder.size()), kUninstallerName)) return folder;
    return RegisteredInstallDir();
}

TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TRunUI& ui)
{
    TUninstallResult result;
    TRemoval removal(installDir, ui, result);
    TProgressReport& progress = removal.Progress();
    ui.LogLine(L"Удаление комплекса из папки " + installDir);

    // What the installation recorded, the question, and every file opened for deletion.
    TRunStage stage = TRunStage::CheckFiles;
    progress.Stage(stage, false);
    TInstallRecord record;
    std::wstring error, recordFolder;
    const bool recorded = FindRecord(installDir, record, recordFolder, error);
    if (!recorded && !error.empty()) {
        TRunError damaged;
        damaged.Text = error + L".";
        damaged.Item = recordFolder + kInstallRecordName;
        ReportError(ui, damaged);
        result.ExitCode = ucRecordDamaged;
        result.Message = L"Удаление невозможно. " + error + L". Ничего не удалено.";
        return result;
    }
    const bool oldLayout = SameName(recordFolder, installDir);
    if (recorded) ui.LogLine(L"Список установленных файлов: " + recordFolder + kInstallRecordName);
    // The install folder, opened once from its drive's root down and held for the whole removal
    // (framework/AnchoredTree.h): nobody can rename or replace it meanwhile, and every file and
    // folder of it is reached relative to checked, held folder handles. An install folder that is
    // itself a link (or has one on its way): every recorded name would be looked for elsewhere.
    unsigned long openCode = 0;
    TTreeRefusal openRefusal;
    std::unique_ptr<TAnchoredTree> tree = TAnchoredTree::Open(installDir, false, openCode, openRefusal);
    if (!tree && openRefusal.Refused()) {
        TRunError refused;
        refused.Text = LinkRefusalText(openRefusal.Path, openRefusal.Why);
        refused.Item = openRefusal.Path;
        ReportError(ui, refused);
        result.ExitCode = ucNotRemoved;
        result.Message = refused.Text + L" Ничего не удалено.";
        return result;
    }
    std::optional<TAnchorScope> anchor;
    if (tree) {
        // A link met on the way refuses only what lies behind it: the rest is removed.
        tree->SetSticky(false);
        anchor.emplace(tree.get());
        removal.SetFinalFolder(FinalPathOf(tree->RootHandle()));
    }
    const std::wstring selfName = RelativeTo(installDir, self);
    const TRemovalPlan plan = PlanRemoval(record, oldLayout ? selfName : std::wstring());
    if (!ui.OnQuestion(TRunQuestion::Uninstall, QuestionText(installDir))) {
        result.ExitCode = ucDeclined;
        result.Message = L"Удаление отменено. Ничего не удалено.";
        return result;
    }
    if (!recorded)
        ui.LogLine(L"Список установленных файлов " + installDir + kInstallRecordName + L" не найден: файлы не удаляются");

    // The link lines: only the run's own desktop link goes.
    std::vector<std::wstring> links;
    const std::wstring linkFileName = ProductLinkFileName();
    for (const std::wstring& path : plan.Links) {
        if (!FileExists(path)) continue;
        const std::wstring why = ProductLinkRefusal(path, installDir, linkFileName);
        if (why.empty()) links.push_back(path);
        else ui.LogLine(L"Сохранён ярлык " + path + L": " + why);
    }
    std::vector<TClaim> claims;
    if (!removal.ClaimAll(plan, links, claims)) return result;

    // From the first deletion on, the removal goes to its end: stopping half-way would leave the
    // complex half removed (a rerun completes it, but nobody should need one).
    {
        TCriticalStretch critical(progress, stage);
        auto enter = [&](TRunStage next) {
            stage = next;
            progress.Stage(next, true);
        };
        enter(TRunStage::DeleteFiles);
        bool goOn = removal.DeleteFiles(claims);
        progress.GoOn();
        enter(TRunStage::DeleteFolders);
        removal.DeleteFolders(plan);
        // The list of installed files and the entry stay while anything recorded is left, so that
        // the removal can be run again.
        if (goOn && removal.Failed.empty()) {
            enter(TRunStage::DeleteEntry);
            goOn = removal.DeleteEntry();
            if (goOn) {
                enter(TRunStage::DeleteRecord);
                removal.DeleteRecord(recorded, recordFolder, oldLayout);
                if (removal.Failed.empty()) removal.DeleteUninstaller(recorded, recordFolder, oldLayout, self, selfName);
            }
            removal.ListKept(selfName);
        }
    }
    if (!removal.Failed.empty()) {
        result.ExitCode = ucNotRemoved;
        result.Message = L"Комплекс удалён не полностью. Не удалось удалить:";
        for (const std::wstring& item : removal.Failed) result.Message += L"\r\n    " + item;
        result.Message += L"\r\n\r\nУдаление можно запустить ещё раз: оно удалит то, что осталось.";
        return result;
    }
    progress.Stage(TRunStage::End, false);
    result.Message = L"Комплекс \"Торвейн-Vozire\" удалён.";
    if (!result.Kept.empty()) result.Message += L"\r\n\r\n" + KeptText(installDir, result.Kept);
    return result;
}

bool DeleteUninstallerAfterExit(const std::wstring& folder, const std::wstring& self)
{
    // The copy lies where only this account (or administrators) can write: the folder of the
    // complex's own for the rights this program has, made where it is missing (never a link).
    const std::wstring place = UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine
                                                                         : TRegistrationRoot::User);
    if (place.empty()) return false;
    if (!::CreateDirectoryW(place.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (IsReparsePoint(place)) return false;
    std::wstring copy;
    for (int attempt = 0; attempt < 3 && copy.empty(); ++attempt) {
        const std::wstring random = RandomHex(16);
        if (random.empty()) return false;
        const std::wstring candidate = place + kUninstallerCopyPrefix + random + L".exe";
        // Fails when a file of that name exists: an existing file is never reused.
        if (::CopyFileW(self.c_str(), candidate.c_str(), TRUE)) copy = candidate;
        else if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (copy.empty()) return false;
    std::wstring target = folder;
    if (target.size() > 3 && target.back() == L'\\') target.pop_back();
    std::wstring commandLine = L"\"" + copy + L"\" /UNINSTALL /CLEANUP \"/DIR=" + target + L"\"";
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(copy.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          place.c_str(), &startup, &info)) {
        ::DeleteFileW(copy.c_str());
        return false;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

void FinishUninstallerDeletion(const std::wstring& folder, unsigned timeoutMs)
{
    const std::wstring uninstaller = folder + kUninstallerName;
    const ULONGLONG until = ::GetTickCount64() + timeoutMs;
    // The record's absence says the uninstallation completed; with a record the uninstaller stays
    // (it is what removes the rest).
    if (!FileExists(folder + kInstallRecordName)) {
        while (!::DeleteFileW(uninstaller.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
               ::GetTickCount64() < until)
            ::Sleep(100);
        // The driver installer's copy the installation ran (install/steps/Launch.h) goes with it.
        std::wstring why;
        RemoveDriverRunFolder(folder, why);
        ::RemoveDirectoryW(folder.c_str());
    }
    const std::wstring self = ProgramPath();
    if (!self.empty()) {
        // The copy, then its folder (removed at the restart when it is empty by then).
        ::MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        const std::wstring own = FolderOf(self);
        if (own.size() > 3) ::MoveFileExW(own.substr(0, own.size() - 1).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}
