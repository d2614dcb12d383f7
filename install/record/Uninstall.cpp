#include "install/record/Uninstall.h"

#include <memory>
#include <optional>

#include "framework/AnchoredTree.h"
#include "framework/LinkGuard.h"
#include "framework/portable/FileNames.h"
#include "install/copy/FileOps.h"
#include "install/record/Deletions.h"
#include "install/record/RemovalTargets.h"

namespace {

// The name of path relative to folder (ending with "\\"), or empty when it is not inside it.
std::wstring RelativeTo(const std::wstring& folder, const std::wstring& path)
{
    if (path.size() <= folder.size() || !SameName(std::wstring_view(path).substr(0, folder.size()), folder)) return {};
    return path.substr(folder.size());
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

// What a removal works on, found before its question: the record, where it lies, and the install
// folder held open for the whole removal.
struct TRemovalScope {
    TInstallRecord Record;
    std::wstring RecordFolder;
    bool Recorded = false;
    bool OldLayout = false;   // the record lies in the install folder (an earlier version's)
    std::unique_ptr<TAnchoredTree> Tree;
    std::optional<TAnchorScope> Anchor;
};

// The record, and the install folder opened once from its drive's root down and held for the whole
// removal (framework/AnchoredTree.h): nobody can rename or replace it meanwhile, and every file and
// folder of it is reached relative to checked, held folder handles. False: the removal ends here,
// nothing deleted (a damaged record; an install folder that is itself a link, or has one on its
// way, where every recorded name would be looked for elsewhere).
bool OpenScope(const std::wstring& installDir, TRunUI& ui, TRemoval& removal, TRemovalScope& scope,
               TUninstallResult& result)
{
    std::wstring error;
    scope.Recorded = FindRecord(installDir, scope.Record, scope.RecordFolder, error);
    if (!scope.Recorded && !error.empty()) {
        TRunError damaged;
        damaged.Text = error + L".";
        damaged.Item = scope.RecordFolder + kInstallRecordName;
        ReportError(ui, damaged);
        result.SetEnd(TRemovalEnd::RecordDamaged, L"Удаление невозможно. " + error + L". Ничего не удалено.");
        return false;
    }
    scope.OldLayout = SameName(scope.RecordFolder, installDir);
    if (scope.Recorded) ui.LogLine(L"Список установленных файлов: " + scope.RecordFolder + kInstallRecordName);
    unsigned long openCode = 0;
    TTreeRefusal openRefusal;
    scope.Tree = TAnchoredTree::Open(installDir, false, openCode, openRefusal);
    if (!scope.Tree && openRefusal.Refused()) {
        TRunError refused;
        refused.Text = LinkRefusalText(openRefusal.Path, openRefusal.Why);
        refused.Item = openRefusal.Path;
        ReportError(ui, refused);
        result.SetEnd(TRemovalEnd::NotRemoved, refused.Text + L" Ничего не удалено.");
        return false;
    }
    if (scope.Tree) {
        // A link met on the way refuses only what lies behind it: the rest is removed.
        scope.Tree->SetSticky(false);
        scope.Anchor.emplace(scope.Tree.get());
        removal.SetFinalFolder(FinalPathOf(scope.Tree->RootHandle()));
    }
    return true;
}

// The link lines of the plan that exist: only the run's own desktop link goes, any other is kept
// and named in the log.
std::vector<std::wstring> LinksToRemove(const TRemovalPlan& plan, const std::wstring& installDir, TRunUI& ui)
{
    std::vector<std::wstring> links;
    const std::wstring linkFileName = ProductLinkFileName();
    for (const std::wstring& path : plan.Links) {
        if (!FileExists(path)) continue;
        const std::wstring why = ProductLinkRefusal(path, installDir, linkFileName);
        if (why.empty()) links.push_back(path);
        else ui.LogLine(L"Сохранён ярлык " + path + L": " + why);
    }
    return links;
}

// From the first deletion on, the removal goes to its end: stopping half-way would leave the
// complex half removed (a rerun completes it, but nobody should need one). The list of installed
// files and the entry stay while anything recorded is left, so that the removal can be run again.
void DeleteClaimedAndRecorded(TRemoval& removal, const TRemovalScope& scope, const TRemovalPlan& plan,
                              std::vector<TClaim>& claims, const std::wstring& self, const std::wstring& selfName)
{
    TProgressReport& progress = removal.Progress();
    TRemovalStage stage = TRemovalStage::CheckFiles;
    TCriticalStretch critical(progress, stage);
    auto enter = [&](TRemovalStage next) {
        stage = next;
        progress.Stage(next, true);
    };
    enter(TRemovalStage::DeleteFiles);
    bool goOn = removal.DeleteFiles(claims);
    progress.GoOn();
    enter(TRemovalStage::DeleteFolders);
    removal.DeleteFolders(plan);
    if (!goOn || !removal.Failed.empty()) return;
    enter(TRemovalStage::DeleteEntry);
    goOn = removal.DeleteEntry();
    if (goOn) {
        enter(TRemovalStage::DeleteRecord);
        removal.DeleteRecord(scope.Recorded, scope.RecordFolder, scope.OldLayout);
        if (removal.Failed.empty())
            removal.DeleteUninstaller(scope.Recorded, scope.RecordFolder, scope.OldLayout, self, selfName);
    }
    removal.ListKept(selfName);
}

// The end of a removal that went through its deletions: complete, or what could not be removed.
void EndAfterDeletions(const std::wstring& installDir, const TRemoval& removal, TProgressReport& progress,
                       TUninstallResult& result)
{
    if (!removal.Failed.empty()) {
        std::wstring message = L"Комплекс удалён не полностью. Не удалось удалить:";
        for (const std::wstring& item : removal.Failed) message += L"\r\n    " + item;
        message += L"\r\n\r\nУдаление можно запустить ещё раз: оно удалит то, что осталось.";
        result.SetEnd(TRemovalEnd::NotRemoved, message);
        return;
    }
    progress.Stage(TRemovalStage::End, false);
    std::wstring message = L"Комплекс \"Торвейн-Vozire\" удалён.";
    if (!result.Kept.empty()) message += L"\r\n\r\n" + KeptText(installDir, result.Kept);
    result.SetEnd(TRemovalEnd::Complete, message);
}

}  // namespace

TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TRunUI& ui)
{
    TUninstallResult result;
    TRemoval removal(installDir, ui, result);
    TProgressReport& progress = removal.Progress();
    ui.LogLine(L"Удаление комплекса из папки " + installDir);

    // What the installation recorded, the question, and every file opened for deletion.
    progress.Stage(TRemovalStage::CheckFiles, false);
    TRemovalScope scope;
    if (!OpenScope(installDir, ui, removal, scope, result)) return result;
    const std::wstring selfName = RelativeTo(installDir, self);
    const TRemovalPlan plan = PlanRemoval(scope.Record, scope.OldLayout ? selfName : std::wstring());
    if (!ui.OnQuestion(TRunQuestion::Uninstall, QuestionText(installDir))) {
        result.SetEnd(TRemovalEnd::Declined, L"Удаление отменено. Ничего не удалено.");
        return result;
    }
    if (!scope.Recorded)
        ui.LogLine(L"Список установленных файлов " + installDir + kInstallRecordName + L" не найден: файлы не удаляются");
    std::vector<TClaim> claims;
    if (!removal.ClaimAll(plan, LinksToRemove(plan, installDir, ui), claims)) return result;

    DeleteClaimedAndRecorded(removal, scope, plan, claims, self, selfName);
    EndAfterDeletions(installDir, removal, progress, result);
    return result;
}
