/*
 * Before an installation or update changes anything, GuardUpdate makes two checks. First it
 * compares the release installed in the folder with the release on the medium, and an older medium
 * goes on only with /ALLOWDOWNGRADE or the person's consent. Then it loops until none of the files
 * the run will replace is held by another program. In that loop it asks the complex's programs to
 * close at most once and waits for them, and otherwise reports the held files as an error the
 * person may retry. Either refusal returns its own TGuardEnd with `message` set, before anything
 * is changed.
 */
#include "install/guard/UpdateGuard.h"

#include "framework/AnchoredTree.h"

#include <windows.h>

#include <algorithm>

#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "install/steps/BackupDeploy.h"
#include "install/guard/HeldFiles.h"
#include "install/run/InstallRequest.h"
#include "install/record/Registration.h"
#include "install/portable/BackupChoice.h"
#include "install/portable/ReleaseOrder.h"

namespace {

// How long the complex's programs are given to close after they were asked.
constexpr ULONGLONG kCloseWaitMs = 30000;
// At most this many files are named in a question; the log names them all.
constexpr size_t kFilesShown = 12;

// Reads at most the first 64 KiB of the ReleaseInfo file. A file that cannot be opened or read
// gives no release. `installDir` must end with a backslash, since the file name is appended to it
// directly.
std::optional<long long> ReleaseOfReleaseInfo(const std::wstring& installDir)
{
    UniqueHandle file(FsCreateFile(installDir + L"ReleaseInfo", GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL));
    if (!file) return std::nullopt;
    std::string bytes(64 * 1024, '\0');
    DWORD read = 0;
    if (!::ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr)) return std::nullopt;
    // The buffer is cut to the bytes actually read, so the key parser never sees the trailing zero
    // bytes.
    bytes.resize(read);
    return ReleaseKeyOfReleaseInfo(bytes);
}

// With `all` false, at most kFilesShown files are named and the rest are only counted. For
// example, 20 held files give 12 lines and then "и ещё файлов: 8". With `all` true, every file is
// named.
std::wstring HeldText(const std::wstring& installDir, const std::vector<THeldFile>& held,
                      const std::vector<std::wstring>& holders, const std::vector<TComplexProgram>& programs, bool all)
{
    std::wstring text = L"Файлы комплекса в папке " + installDir + L" заняты другими программами, поэтому их нельзя заменить:";
    const size_t shown = all ? held.size() : std::min(held.size(), kFilesShown);
    for (size_t i = 0; i < shown; ++i) text += L"\r\n    " + held[i].Path + L" (" + held[i].Reason + L")";
    if (held.size() > shown) text += L"\r\n    и ещё файлов: " + std::to_wstring(held.size() - shown);
    return text + HoldersText(holders, programs);
}

std::vector<std::wstring> PathsOf(const std::vector<THeldFile>& held)
{
    std::vector<std::wstring> paths;
    for (const THeldFile& file : held) paths.push_back(file.Path);
    return paths;
}

// Waits up to kCloseWaitMs for the files to be free, letting the run's side answer meanwhile.
std::vector<THeldFile> WaitUntilFree(const TInstallContext& ctx, std::vector<THeldFile> held)
{
    // Each pass sleeps five times for 50 ms (about 250 ms), calling Waiting between sleeps, and
    // then rechecks only the files still held. The wait can therefore overrun kCloseWaitMs by up
    // to one pass.
    const ULONGLONG until = ::GetTickCount64() + kCloseWaitMs;
    while (!held.empty() && ::GetTickCount64() < until) {
        for (int i = 0; i < 5; ++i) {
            if (ctx.Progress) ctx.Progress->Waiting();
            ::Sleep(50);
        }
        held = HeldFilesOf(PathsOf(held));
    }
    return held;
}

}  // namespace

std::optional<long long> InstalledRelease(const std::wstring& installDir)
{
    // The release written in the registration record comes first. ReleaseInfo is read only when
    // the record gives no key.
    if (const auto recorded = ReleaseKeyFromRecord(RegisteredValueOf(installDir, L"Release"))) return recorded;
    return ReleaseOfReleaseInfo(installDir);
}

std::optional<long long> MediumRelease(const std::wstring& sourceDir)
{
    std::vector<std::wstring> folders;
    // `sourceDir` must end with a backslash.
    ListBackupFolders(sourceDir + L"backup\\", folders);
    SortBackupFolders(folders, CompareTextLocale);
    try {
        return ReleaseKeyOf(ChooseNewestBackup(folders));
    } catch (const EError&) {
        return std::nullopt;
    }
}

namespace {

// The releases compared: a newer one installed is replaced only when the command line or the
// person says so.
TGuardEnd CheckReleases(const TInstallContext& ctx, const TInstallOptions& options, std::wstring& message)
{
    TRunUI& ui = *ctx.UI;
    const std::wstring& dir = ctx.InstallDir;
    const std::optional<long long> installed = InstalledRelease(dir);
    const std::optional<long long> medium = MediumRelease(ctx.SourceDir);
    const std::wstring installedText = installed ? ReleaseDateText(*installed) : std::wstring();
    const std::wstring mediumText = medium ? ReleaseDateText(*medium) : std::wstring();
    // Only Downgrade can stop the run. FirstInstallation says nothing, and the other steps are
    // noted and go on. In the notes, an unknown release shows as empty text.
    switch (ReleaseStepOf(installed, medium)) {
    case TReleaseStep::FirstInstallation:
        break;
    case TReleaseStep::Update:
    case TReleaseStep::Same:
    case TReleaseStep::Unknown:
        ui.OnNote(L"Обновление: в папке " + dir + L" установлен выпуск от " + installedText +
                  (medium ? L", выпуск на диске от " + mediumText : std::wstring(L", выпуск на диске не определён")));
        break;
    case TReleaseStep::Downgrade: {
        const std::wstring text = L"В папке " + dir + L" установлен выпуск комплекса от " + installedText +
                                  L". Он новее выпуска на этом диске (от " + mediumText + L").";
        ui.OnNote(text);
        if (options.AllowDowngrade) {
            ui.OnNote(L"Более старый выпуск устанавливается поверх нового: задан параметр /ALLOWDOWNGRADE");
            break;
        }
        // The person is asked only when /ALLOWDOWNGRADE is absent. Answering No ends the run as
        // NewerInstalled.
        if (!ui.OnQuestion(TRunQuestion::InstallOlderRelease,
                           text + L"\r\n\r\nУстановить более старый выпуск поверх нового? Нажмите \"No\", чтобы "
                                  L"оставить установленный выпуск и выйти. Пока ничего не изменено.")) {
            message = L"в папке установлен более новый выпуск (от " + installedText + L", на диске от " + mediumText +
                      L"): ничего не изменено";
            return TGuardEnd::NewerInstalled;
        }
        break;
    }
    }
    return TGuardEnd::GoOn;
}

// The files the run replaces, free or held: the programs of the complex asked to close where the
// command line says so, and the person asked while any is held.
TGuardEnd WaitForHeldFiles(const TInstallContext& ctx, const TInstallOptions& options, std::wstring& message)
{
    TRunUI& ui = *ctx.UI;
    const std::wstring& dir = ctx.InstallDir;
    const std::vector<std::wstring> files = FilesToReplace(dir, ctx.SourceDir, ctx.RuntimeSet, options.InstallDriver);
    // Without /CLOSEAPPLICATIONS this starts true, so no program is asked to close. With it,
    // programs are asked only on the first pass.
    bool closingAsked = !options.CloseApplications;
    for (;;) {
        // Every pass rechecks the whole list of files, not only the ones held before, so a retry
        // also sees files that became held since.
        std::vector<THeldFile> held = HeldFilesOf(files);
        if (held.empty()) return TGuardEnd::GoOn;
        if (!closingAsked) {
            closingAsked = true;
            const std::vector<TComplexProgram> programs = ComplexProgramsRunning(dir);
            std::wstring note = L"Программы комплекса просят закрыться (/CLOSEAPPLICATIONS):";
            for (const TComplexProgram& program : programs)
                note += L" " + program.Path + L" (процесс " + std::to_wstring(program.ProcessId) + L")";
            if (programs.empty()) note += L" запущенных программ комплекса нет";
            const int asked = AskProgramsToClose(programs);
            ui.OnNote(note + L"; окон: " + std::to_wstring(asked));
            // Only a program that was asked can close; nothing is ever ended by force.
            if (asked > 0) {
                // Since the earlier check already found files held, `held` is non-empty here. An
                // empty result after the wait means every one of them came free within the wait.
                held = WaitUntilFree(ctx, held);
                if (held.empty()) {
                    ui.OnNote(L"Файлы комплекса освободились");
                    // Going round again rechecks the full list before returning GoOn.
                    continue;
                }
                ui.OnNote(L"Файлы комплекса не освободились за 30 с");
            }
        }
        const std::vector<std::wstring> holders = ProgramsHoldingFiles(PathsOf(held));
        const std::vector<TComplexProgram> programs = ComplexProgramsRunning(dir);
        // The log names every file; the error, as a box shows it, the first kFilesShown.
        if (held.size() > kFilesShown) ui.OnNote(HeldText(dir, held, holders, programs, true));
        TRunError error;
        error.Kind = TErrorKind::FilesHeld;
        error.Text = HeldText(dir, held, holders, programs, false);
        // The first held file gives the error's item and code. `held` is non-empty here, because
        // an empty list returned GoOn above.
        error.Item = held.front().Path;
        error.Code = held.front().Code;
        for (const THeldFile& file : held) error.Held.push_back({file.Path, file.Reason, file.Code});
        error.Holders = holders;
        // The holders list gets the names that ProgramsHoldingFiles found, followed by the paths
        // of the complex's running programs.
        for (const TComplexProgram& program : programs) error.Holders.push_back(program.Path);
        error.CanRetry = true;
        // Any answer other than Retry ends the run as FilesHeld. Retry starts a new pass.
        if (ReportError(ui, error) != TErrorAnswer::Retry) {
            message = L"файлы комплекса заняты другими программами: ничего не изменено";
            return TGuardEnd::FilesHeld;
        }
    }
}

}  // namespace

TGuardEnd GuardUpdate(const TInstallContext& ctx, const TInstallOptions& options, std::wstring& message)
{
    // Releases are checked first, so a refused downgrade never asks programs to close or waits on
    // files.
    const TGuardEnd releases = CheckReleases(ctx, options, message);
    if (releases != TGuardEnd::GoOn) return releases;
    return WaitForHeldFiles(ctx, options, message);
}
