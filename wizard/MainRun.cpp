// The installation run: the handler of "Начать установку".
#include <shlobj.h>

#include "common/ScaleCheck.h"
#include "common/TH_Common_Var.h"
#include "framework/Dialogs.h"
#include "framework/IniFile.h"
#include "framework/portable/Format.h"
#include "install/BackupDeploy.h"
#include "install/DatabaseDeploy.h"
#include "install/FileOps.h"
#include "install/Fonts.h"
#include "install/Launch.h"
#include "install/Shortcut.h"
#include "install/portable/DataFiles.h"
#include "wizard/Main.h"

namespace {

// The progress log of the run, shown in LogList.
class TListLog : public TProgressLog {
public:
    explicit TListLog(TListBox* list) : FList(list) {}
    int Add(const std::wstring& line) override { return FList->Add(line); }
    void Append(int index, const std::wstring& suffix) override { FList->SetItem(index, FList->Item(index) + suffix); }
    void Repaint() override { FList->Repaint(); }
    std::vector<std::wstring> Lines() const override { return FList->Items(); }

private:
    TListBox* FList;
};

// The guarded block: closing refused and the hourglass shown, restored on every way out.
class TGuardedBlock {
public:
    explicit TGuardedBlock(bool& canClose) : FCanClose(canClose)
    {
        FCanClose = false;
        Application().SetBusyCursor(true);
    }
    TGuardedBlock(const TGuardedBlock&) = delete;
    TGuardedBlock& operator=(const TGuardedBlock&) = delete;
    ~TGuardedBlock()
    {
        FCanClose = true;
        Application().SetBusyCursor(false);
    }

private:
    bool& FCanClose;
};

// Writes a small file whole; input/output errors are ignored.
void WriteSmallFile(const std::wstring& path, const void* data, DWORD size)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.Get(), data, size, &written, nullptr);
}

double NowAsDayCount()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return DayCount(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace

void TFMain::BtnInsatallClick()
{
    // 1. Start.
    TInstallContext ctx;
    ctx.InstallDir = TrimControl(ePath->Text());
    LogList->Clear();
    LogList->SetVisible(true);
    InsatallPages->SetActivePage(tsProgressInstall);
    Application().ProcessMessages();
    // Closing is allowed outside the guarded block; once the window is gone the program ends,
    // so the run stops at the next step instead of going on unseen.
    if (WindowClosed()) return;
    TListLog log(LogList);
    ctx.Log = &log;
    ctx.ProcessMessages = [] { Application().ProcessMessages(); };
    ctx.WindowsIndex = CBWindows->ItemIndex();

    // 2. Source folder.
    Fcopyfrom = SourceFolder.empty() ? ModuleFolder() : SourceFolder;
    ctx.SourceDir = Fcopyfrom;

    // 3. Install folder (one level).
    if (!FolderExists(ctx.InstallDir)) {
        if (!::CreateDirectoryW(ctx.InstallDir.c_str(), nullptr)) {
            MessageDlg(L"Ошибка при создании каталога!", TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
            log.Add(L"Ошибка при создании каталога!");
            return;
        }
        log.Add(L"Каталог создан...");
        Application().ProcessMessages();
        if (WindowClosed()) return;
    }

    // 4. Recorder type: one byte.
    const unsigned char regtype = static_cast<unsigned char>(FRType);
    WriteSmallFile(ctx.InstallDir + L"regtype.dta", &regtype, 1);

    // 5. The installer's keys of the complex's settings. The folder page normally made
    // "Settings\\" already; where the run had to make the install folder itself, the settings
    // folder is made here too, so that the file can be written.
    {
        EnsureFolder(ctx.InstallDir + L"Settings\\");
        TIniFile ini(ctx.InstallDir + L"Settings\\holter.ini");
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.WriteInteger(L"options", L"HardwareType", 1);
        ini.UpdateFile();
    }

    {
        // 6. The guarded block.
        TGuardedBlock guard(FCanClose);
        Application().ProcessMessages();

        // 7. Settings folder.
        int line = log.Add(L"Создание настроечных файлов....");
        Application().ProcessMessages();
        EnsureFolder(ctx.InstallDir + L"Settings\\");
        log.Append(line, kLogDone);

        // 8. Database and runtime.
        if (!DeployDatabaseAndRuntime(ctx)) return;

        // 9. The last-number record, only where none exists.
        const std::wstring settings = ctx.InstallDir + L"Settings\\";
        const std::wstring lastnum = settings + L"lastnum.dta";
        if (FolderExists(settings) && !FileExists(lastnum)) {
            auto record = LastNumRecord(NowAsDayCount());
            WriteSmallFile(lastnum, record.data(), DWORD(record.size()));
        }

        // 10. The brand's settings.
        if (BrandFlag()) {
            TIniFile ini(ctx.InstallDir + L"btooth.ini");
            ini.WriteString(L"Common", L"Disk", L"I");
            ini.UpdateFile();
        }
        // 11. Leaving the block restores closing and the cursor.
    }

    // 12. Fonts; whatever fails there, the run goes on.
    try {
        InstallFonts();
    } catch (...) {
    }

    // 13. The USB driver of the interface block.
    if (WindowClosed()) return;
    if (CbDriverInstal->Checked() &&
        MessageDlg(L"Подключите интерфейсный блок и нажмите \"Yes\"?", TMsgDlgType::mtConfirmation,
                   TMsgDlgButtons::mbYesNo) == mrYes)
        RunDriverStep(ctx);

    if (WindowClosed()) return;
    // 14. Backup and updater trees, the newest backup's script and the release level.
    DeployBackupAndUpdater(ctx);

    if (WindowClosed()) return;
    // 15. The desktop shortcut.
    const std::wstring name = LoadStringEntry(1);
    std::wstring linkPath;
    CreateShortcut(ctx.InstallDir + LoadStringEntry(4), 0, L"", L"", L"",
                   LoadStringEntry(2) + L" \"" + name + L"\"", name, linkPath);

    // 16.
    BtnExit->SetEnabled(true);

    // 17. The end: the display-scale page on small fonts, otherwise the final question.
    if (SmallFontsProbe ? SmallFontsProbe() : IsSmallFonts()) {
        InsatallPages->SetActivePage(tsChangeFontSize);
        return;
    }
    if (MessageDlg(L"Установка завершена. Выйти из программы установки?", TMsgDlgType::mtConfirmation,
                   TMsgDlgButtons::mbYesNo) == mrYes)
        Close();
}

void TFMain::InstallFonts()
{
    TListLog log(LogList);
    TInstallContext ctx;
    ctx.SourceDir = Fcopyfrom;
    ctx.Log = &log;
    ctx.ProcessMessages = [] { Application().ProcessMessages(); };
    ::InstallFonts(ctx);
}
