// The installation run: the handler of "Начать установку", the window's side of the engine.
#include "common/ScaleCheck.h"
#include "common/TH_Common_Var.h"
#include "framework/Dialogs.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"
#include "install/InstallEngine.h"
#include "install/UnattendedInstall.h"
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

// The window's side of the run: its pages, message boxes, cursor and close query.
class TWindowInstallUI : public TInstallUI {
public:
    TWindowInstallUI(TFMain& form, TRunLogFile* file) : FForm(form), FFile(file) {}
    void ProcessMessages() override { Application().ProcessMessages(); }
    // Closing is allowed outside the guarded block; once the window is gone the program ends,
    // so the run stops at its next step instead of going on unseen.
    bool StopRequested() override { return FForm.WindowClosed(); }
    void EnterGuardedBlock() override
    {
        FForm.FCanClose = false;
        Application().SetBusyCursor(true);
    }
    void LeaveGuardedBlock() override
    {
        FForm.FCanClose = true;
        Application().SetBusyCursor(false);
    }
    void ShowError(const std::wstring& text) override
    {
        Note(L"Ошибка: " + text);
        MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    }
    bool AskInstallDriver() override
    {
        const bool yes = MessageDlg(L"Подключите интерфейсный блок и нажмите \"Yes\"?", TMsgDlgType::mtConfirmation,
                                    TMsgDlgButtons::mbYesNo) == mrYes;
        Note(yes ? L"Драйвер интерфейсного блока устанавливается" : L"Драйвер интерфейсного блока не устанавливается");
        return yes;
    }
    void ProgramRunning(bool running) override { FForm.SetProgramRunning(running); }
    void Progress(unsigned long long done, unsigned long long total, const std::wstring& file) override
    {
        FForm.ShowProgress(done, total, file);
    }
    void RunCompleted() override { FForm.BtnExit->SetEnabled(true); }
    bool SmallFonts() override { return FForm.SmallFontsProbe ? FForm.SmallFontsProbe() : IsSmallFonts(); }
    void ShowFontScalePage() override { FForm.InsatallPages->SetActivePage(FForm.tsChangeFontSize); }
    bool AskLeave() override
    {
        return MessageDlg(L"Установка завершена. Выйти из программы установки?", TMsgDlgType::mtConfirmation,
                          TMsgDlgButtons::mbYesNo) == mrYes;
    }
    void Leave() override { FForm.Close(); }

    void Note(const std::wstring& text) override { if (FFile) FFile->Note(text); }

private:
    TFMain& FForm;
    TRunLogFile* FFile;
};

}  // namespace

TInstallOptions TFMain::RunOptions() const
{
    TInstallOptions options;
    options.RecorderType = FRType;
    options.InstallDriver = CbDriverInstal->Checked();
    options.Brand = BrandFlag();
    options.ProductName = LoadStringEntry(1);
    options.ProductDescription = LoadStringEntry(2);
    options.MainProgram = LoadStringEntry(4);
    return options;
}

bool TFMain::StartRunPage(TInstallContext& ctx)
{
    ctx.InstallDir = TrimControl(ePath->Text());
    LogList->Clear();
    LogList->SetVisible(true);
    InsatallPages->SetActivePage(tsProgressInstall);
    Application().ProcessMessages();
    if (WindowClosed()) return false;
    ctx.ProcessMessages = [] { Application().ProcessMessages(); };
    ctx.WindowsIndex = CBWindows->ItemIndex();
    // The source folder.
    Fcopyfrom = SourceFolder.empty() ? ModuleFolder() : SourceFolder;
    ctx.SourceDir = Fcopyfrom;
    return true;
}

void TFMain::BtnInsatallClick()
{
    // The start: the progress page with an empty log.
    TInstallContext ctx;
    if (!StartRunPage(ctx)) return;
    TListLog list(LogList);
    TRunLogFile file(RunLogFileName, &list);
    TWindowInstallUI ui(*this, RunLogFileName.empty() ? nullptr : &file);
    ctx.Log = RunLogFileName.empty() ? static_cast<TProgressLog*>(&list) : &file;
    ctx.UI = &ui;
    TInstallStage stage = TInstallStage::Folder;
    try {
        const TInstallEnd end = RunInstallation(ctx, RunOptions(), stage);
        if (!RunLogFileName.empty())
            file.Note(L"Результат: " + std::wstring(end == TInstallEnd::Complete ? L"установка завершена" : L"установка не завершена"));
    } catch (const EError& error) {
        // The top-level handler shows the error; the log file keeps it too.
        if (!RunLogFileName.empty()) file.Note(L"Ошибка: " + error.Message());
        throw;
    }
}

int TFMain::RunSilent(const std::wstring& installDir, int recorderType, bool installDriver, TRunLogFile& file)
{
    ePath->SetText(installDir);
    FRType = recorderType;
    CbDriverInstal->SetChecked(installDriver);
    TInstallContext ctx;
    if (!StartRunPage(ctx)) return ecOther;
    TListLog list(LogList);
    file.SetInner(&list);
    TWindowInstallUI window(*this, nullptr);
    const int code = RunUnattended(ctx, RunOptions(), file, &window);
    file.SetInner(nullptr);
    // Nobody is there to close it: the window closes by itself at the end.
    if (!WindowClosed()) Close();
    return code;
}

bool TFMain::FormCloseQuery()
{
    if (FProgramRunning) {
        FCloseWaiting = true;
        return false;
    }
    return FCanClose;
}

void TFMain::SetProgramRunning(bool running)
{
    FProgramRunning = running;
    if (!running && FCloseWaiting) {
        FCloseWaiting = false;
        // The close that waited: the window goes now, and the run stops at its next step.
        Close();
    }
}

void TFMain::ShowProgress(unsigned long long done, unsigned long long total, const std::wstring& file)
{
    const int position = total ? int(done * TProgressBar::kRange / total) : 0;
    ProgressBar->SetPosition(position);
    constexpr unsigned long long kMiB = 1024 * 1024;
    const std::wstring text = file + L"    " + std::to_wstring(done / kMiB) + L" из " +
                              std::to_wstring((total + kMiB - 1) / kMiB) + L" МБ";
    if (LblProgress->Text() != text) LblProgress->SetText(text);
    if (!FTaskbarProgress) FTaskbarProgress = std::make_unique<TTaskbarProgress>(Handle());
    FTaskbarProgress->SetValue(done, total);
}
