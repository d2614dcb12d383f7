#include "install/InstallEngine.h"

#include <windows.h>

#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/IniFile.h"
#include "install/BackupDeploy.h"
#include "install/DatabaseDeploy.h"
#include "install/FileOps.h"
#include "install/Fonts.h"
#include "install/Launch.h"
#include "install/Shortcut.h"
#include "install/portable/DataFiles.h"

namespace {

// The guarded block: closing refused and the hourglass shown, restored on every way out.
class TGuardedBlock {
public:
    explicit TGuardedBlock(TInstallUI& ui) : FUI(ui) { FUI.EnterGuardedBlock(); }
    TGuardedBlock(const TGuardedBlock&) = delete;
    TGuardedBlock& operator=(const TGuardedBlock&) = delete;
    ~TGuardedBlock() { FUI.LeaveGuardedBlock(); }

private:
    TInstallUI& FUI;
};

// Writes a small file whole: through a flushed temporary, so that the record exists only complete
// (also after a power cut); input/output errors are ignored.
void WriteSmallFile(const std::wstring& path, const void* data, DWORD size)
{
    WriteFileWhole(path, data, size);
}

double NowAsDayCount()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return DayCount(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// The bytes the run has copied out of all it will copy. Between the chunks of a long copy the
// window answers: messages are processed every few tens of milliseconds, and a stop request
// (the window closed outside the guarded block) ends the copy.
class TRunProgress {
public:
    explicit TRunProgress(TInstallUI& ui) : FUI(ui) {}
    void Plan(unsigned long long total) { FTotal = total; }
    bool Chunk(unsigned long long bytes, const std::wstring& file)
    {
        FDone += bytes;
        if (FDone > FTotal) FTotal = FDone;
        const ULONGLONG now = ::GetTickCount64();
        if (file != FFile || now - FLastPump >= kPumpIntervalMs) {
            FFile = file;
            FUI.Progress(FDone, FTotal, file);
            FUI.ProcessMessages();
            FLastPump = ::GetTickCount64();
        }
        return !FUI.StopRequested();
    }
    // A stage is over: whatever it skipped counts as done.
    void Reach(unsigned long long done)
    {
        if (done > FDone) FDone = done;
        if (FDone > FTotal) FTotal = FDone;
        FUI.Progress(FDone, FTotal, FFile);
    }

private:
    static constexpr ULONGLONG kPumpIntervalMs = 30;
    TInstallUI& FUI;
    unsigned long long FTotal = 0, FDone = 0;
    ULONGLONG FLastPump = 0;
    std::wstring FFile;
};

void WriteIniKeys(const std::wstring& path, const std::function<void(TIniFile&)>& write)
{
    TIniFile ini(path);
    write(ini);
    ini.UpdateFile();
}

}  // namespace

TInstallEnd RunInstallation(const TInstallContext& context, const TInstallOptions& options, TInstallStage& stage)
{
    TInstallUI& ui = *context.UI;
    TProgressLog& log = *context.Log;
    const std::wstring& dir = context.InstallDir;
    TRunProgress progress(ui);
    TInstallContext ctx = context;
    ctx.CopyProgress = [&progress](unsigned long long bytes, const std::wstring& file) {
        return progress.Chunk(bytes, file);
    };

    // The install folder (one level).
    stage = TInstallStage::Folder;
    if (!FolderExists(dir)) {
        if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
            ui.ShowError(L"Ошибка при создании каталога!");
            log.Add(L"Ошибка при создании каталога!");
            return TInstallEnd::FolderNotCreated;
        }
        log.Add(L"Каталог создан...");
        ui.ProcessMessages();
        if (ui.StopRequested()) return TInstallEnd::Stopped;
    }

    // The recorder type: one byte.
    stage = TInstallStage::Settings;
    const unsigned char regtype = static_cast<unsigned char>(options.RecorderType);
    WriteSmallFile(dir + L"regtype.dta", &regtype, 1);

    // The installer's keys of the complex's settings. The folder page normally made "Settings\\"
    // already; where the run had to make the install folder itself, the settings folder is made
    // here too, so that the file can be written.
    EnsureFolder(dir + L"Settings\\");
    WriteIniKeys(dir + L"Settings\\holter.ini", [](TIniFile& ini) {
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.WriteInteger(L"options", L"HardwareType", 1);
    });

    unsigned long long planned[3] = {};
    {
        // The guarded block.
        TGuardedBlock guard(ui);
        ui.ProcessMessages();

        // The settings folder.
        int line = log.Add(L"Создание настроечных файлов....");
        ui.ProcessMessages();
        EnsureFolder(dir + L"Settings\\");
        log.Append(line, kLogDone);

        // What the run will copy, measured on the medium before the first copy.
        const unsigned long long databaseBytes = DatabaseAndRuntimeBytes(ctx);
        const unsigned long long fontBytes = FontBytesToInstall(ctx, GetWindowsDir() + L"fonts\\");
        const unsigned long long treeBytes =
            FolderTreeSize(ctx.SourceDir + L"backup") + FolderTreeSize(ctx.SourceDir + L"Updater");
        progress.Plan(databaseBytes + fontBytes + treeBytes);
        planned[0] = databaseBytes;
        planned[1] = databaseBytes + fontBytes;
        planned[2] = databaseBytes + fontBytes + treeBytes;

        // The database and the runtime.
        stage = TInstallStage::Database;
        if (!DeployDatabaseAndRuntime(ctx)) return TInstallEnd::DeployEnded;
        progress.Reach(planned[0]);

        // The last-number record, only where none exists.
        stage = TInstallStage::DataFiles;
        const std::wstring settings = dir + L"Settings\\";
        const std::wstring lastnum = settings + L"lastnum.dta";
        if (FolderExists(settings) && !FileExists(lastnum)) {
            auto record = LastNumRecord(NowAsDayCount());
            WriteSmallFile(lastnum, record.data(), DWORD(record.size()));
        }

        // The brand's settings.
        if (options.Brand)
            WriteIniKeys(dir + L"btooth.ini", [](TIniFile& ini) { ini.WriteString(L"Common", L"Disk", L"I"); });
    }

    // Fonts; whatever fails there, the run goes on.
    stage = TInstallStage::Fonts;
    try {
        InstallFonts(ctx);
    } catch (...) {
    }
    progress.Reach(planned[1]);

    // The USB driver of the interface block.
    stage = TInstallStage::Driver;
    if (ui.StopRequested()) return TInstallEnd::Stopped;
    if (options.InstallDriver && ui.AskInstallDriver()) RunDriverStep(ctx);

    // The backup and updater trees, the newest backup's script and the release level.
    stage = TInstallStage::Backup;
    if (ui.StopRequested()) return TInstallEnd::Stopped;
    DeployBackupAndUpdater(ctx);
    progress.Reach(planned[2]);

    // The desktop shortcut.
    stage = TInstallStage::Shortcut;
    if (ui.StopRequested()) return TInstallEnd::Stopped;
    std::wstring linkPath;
    CreateShortcut(dir + options.MainProgram, 0, L"", L"", L"",
                   options.ProductDescription + L" \"" + options.ProductName + L"\"", options.ProductName, linkPath);

    // The end: the display-scale page on small fonts, otherwise the final question.
    stage = TInstallStage::End;
    ui.RunCompleted();
    if (ui.SmallFonts()) {
        ui.ShowFontScalePage();
        return TInstallEnd::Complete;
    }
    if (ui.AskLeave()) ui.Leave();
    return TInstallEnd::Complete;
}
