// The run's steps that start the medium's programs: the driver installer and a backup's script.
#include "install/steps/Launch.h"

#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/portable/Error.h"
#include "framework/portable/PathParts.h"
#include "install/copy/FileOps.h"
#include "install/copy/TreeCopy.h"
#include "install/record/InstallRecord.h"

#include <vector>

namespace {

// While a program runs, the run reports its progress unchanged; a stop answered meanwhile takes
// effect once the program has ended (nothing of the medium is left running unseen).
TWaitPump PumpOf(const TInstallContext& ctx)
{
    if (!ctx.Progress) return {};
    return [&ctx] { ctx.Progress->Waiting(); };
}

// Tells the run's side that a program of the medium runs, for as long as it runs.
class TProgramRun {
public:
    TProgramRun(const TInstallContext& ctx, const std::wstring& path) : FUI(ctx.UI), FPath(path)
    {
        if (FUI) FUI->OnProgram(FPath, true);
    }
    TProgramRun(const TProgramRun&) = delete;
    TProgramRun& operator=(const TProgramRun&) = delete;
    ~TProgramRun() { if (FUI) FUI->OnProgram(FPath, false); }

private:
    TRunUI* FUI;
    std::wstring FPath;
};


void Note(const TInstallContext& ctx, const std::wstring& text)
{
    if (ctx.UI) ctx.UI->OnNote(text);
}

}  // namespace

// From here on what the run did cannot be undone: a program of the medium is started.
static void PassPointOfNoReturn(const TInstallContext& ctx)
{
    if (ctx.PointOfNoReturn && !ctx.PointOfNoReturn())
        throw EError(L"журнал установки не записан: программа не запущена");
}

bool RunDriverStep(const TInstallContext& ctx)
{
    // The folder goes by the run's own tree copy: its progress is reported as the other copies',
    // nothing is shown by the system, and the run's side goes on answering meanwhile.
    const std::wstring source = ctx.SourceDir + kDriverRunFolderName;
    std::wstring why;
    const std::wstring linked = FindLinkBelow(ctx.InstallDir, RunDestinations(ctx.SourceDir, ctx.RuntimeSet), why);
    if (!linked.empty()) {
        // A link that appeared since the run's check: nothing is copied through it, nothing started.
        LogLine(ctx, L"Началась установка драйверов устройства...");
        Note(ctx, L"Программа установки драйвера не запущена: " + LinkRefusalText(linked, why));
        LogLine(ctx, L"Установка драйверов устройства завершена");
        return true;
    }
    if (FolderExists(source)) {
        TCopyHooks hooks;
        std::wstring file;
        if (ctx.Progress) {
            hooks.File = [&file](const std::wstring& name) { file = name; };
            hooks.Chunk = [&ctx, &file](unsigned long long bytes) { return ctx.Progress->Copied(bytes, file); };
        }
        if (!CopyFolderTree(source, ctx.InstallDir + kDriverRunFolderName, hooks)) return false;
    }
    LogLine(ctx, L"Началась установка драйверов устройства...");
    // The copy in the install folder is the complex's; what runs is another copy of the medium's
    // folder, made by this run in the complex's folder under Program Files (which only
    // administrators can change), every file and folder of it held with read sharing only until
    // the program has ended, and started with that folder as its current folder. Where that cannot
    // be made, the driver installer is not started, the run's log says why, and the run goes on,
    // as with a driver installer that cannot be started (the step is optional).
    const std::wstring place = DriverRunFolder();
    std::vector<UniqueHandle> held;
    const std::wstring refusal = PrepareDriverRunFolder(source + L"\\", place, held);
    const std::wstring program = place + kDriverProgramName;
    const std::wstring commandLine = L"\"" + program + L"\"";
    if (!refusal.empty()) {
        Note(ctx, L"Программа установки драйвера не запущена: " + program + L": " + refusal);
    } else if (commandLine.size() < kRunProgramBuffer) {
        // A command line that does not fit is a driver installer that cannot be started too.
        PassPointOfNoReturn(ctx);
        TProgramRun running(ctx, program);
        RunProgram(commandLine, SW_HIDE, true, PumpOf(ctx), place, ctx.ProgramLimitSeconds);
    }
    LogLine(ctx, L"Установка драйверов устройства завершена");
    return true;
}

void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder)
{
    // Only the copy this run has just written from the medium, held against change until the
    // script has ended (install/steps/Launch.h); otherwise it is not started and the run ends as with a
    // script that cannot be started, the reason in the run's log.
    ::SetCurrentDirectoryW((subfolder + L"\\").c_str());
    const std::wstring name = NamePart(subfolder);
    std::vector<UniqueHandle> held;
    const std::wstring refusal = HoldProgramFolder(ctx.SourceDir + L"backup\\" + name + L"\\", subfolder + L"\\",
                                                   L"Install.cmd", ctx.InstallDir, held);
    if (!refusal.empty()) {
        Note(ctx, L"Сценарий резервной копии не запущен: " + subfolder + L"\\Install.cmd: " + refusal);
        throw EError(L"не смог создать процесс: " + subfolder + L"\\Install.cmd");
    }
    PassPointOfNoReturn(ctx);
    {
        TProgramRun running(ctx, subfolder + L"\\Install.cmd");
        RunCommandAndWait(subfolder + L"\\Install.cmd", L"", SW_HIDE, PumpOf(ctx), ctx.ProgramLimitSeconds);
    }
    ::SetCurrentDirectoryW(ctx.InstallDir.c_str());
}
