#pragma once
// The main window of the installer: the painted backdrop, the information panel on the left and
// the wizard's page control on the right.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/Forms.h"
#include "framework/ProgressBar.h"
#include "framework/portable/Bitmap32.h"
#include "install/run/Product.h"
#include "install/run/RunDriver.h"

class TPaintBox32;
struct TSetupOptions;

// The string table (LoadStringEntry), the brand rule (IsBrandName) and the product's options
// (ProductInstallOptions) are the run layer's: install/run/Product.h. The command line's request
// (RunRequestOf, ApplyCommandLine): install/run/RunDriver.h.

// Page indices of InstallPages.
enum TPageIndex { piStart = 0, piInputPath, piRecorder, piInputComponents, piProgressInstall, piCancel,
                  piChangeFontSize };

class TFMain : public TForm {
public:
    TFMain();
    ~TFMain() override;

    // Backdrop pictures, owned by the window.
    TBitmap32 BG_bmp, Panels_bmp, Logo_bmp, Title_pnl_l_bmp, Title_pnl_r_bmp, Title_pnl_m_bmp, Title_bmp;
    bool FCanClose = true;
    std::wstring DefaultFolderName;
    int RecorderType = -1;
    std::wstring MediumFolder;

    // Components.
    TPaintBox32* BG = nullptr;
    TRichEdit* InfoDocument;
    TPageControl* InstallPages;
    TTabSheet *tsStart, *tsInputPath, *tsRecorder, *tsInputComponents, *tsProgressInstall, *tsCancel,
        *tsChangeFontSize;
    // tsStart
    TMemo* MemoStart;
    TGlyphButton *BtnStartCancel, *BtnStartNext;
    // tsInputPath
    TMemo* MemoInputPath;
    TPanel* PnlPath;
    TEdit* EdFolder;
    TGlyphButton *BtnSelectPath, *BtnInputPathCancel, *BtnInputPathNext;
    // tsRecorder
    TCaptionPanel *pnlSelectReg, *pnlCaptionsAbove, *pnlCaptionsBelow;
    TPanel *PnlRecorders, *PanelRecorderTorvane2, *PanelRecorderTorvane1, *PanelRecorderViewOnly, *PanelRecorderBPlab;
    TGlyphButton *BtnRecorderViewOnly, *BtnRecorderTorvane1, *BtnRecorderTorvane2, *BtnRecorderBPlab;
    TGlyphButton *BtnRecorderCancel, *BtnRecorderBack, *BtnRecorderNext;
    // tsInputComponents
    TMemo* MemoInputComponents;
    TPanel* PnlDriverOptions;
    TCheckBox* CbDriverInstall;
    TComboBox* CbWindowsVersion;
    TGlyphButton *BtnInputComponentsCancel, *BtnInputComponentsBack, *BtnInstall;
    // tsProgressInstall
    TListBox* LogList;
    TGlyphButton* BtnExit;
    TPanel* PnlProgress;           // between the log and the button bar
    TProgressBar* ProgressBar;     // bytes copied out of all the run will copy
    TLabel* LblProgress;           // the file being copied and "N из M МБ"
    // tsCancel
    TMemo* MemoCancel;
    TGlyphButton* BtnExitCancel;
    // tsChangeFontSize
    TMemo* MemoChangeFontSize;
    TPanel* PnlFontSizeButtons;
    TGlyphButton *BtnChangeFont, *BtnExitOnChangefont;

    // Handlers.
    void FormCreate();
    void BGResize();
    void BtnCancelClick();
    void BtnStartNextClick();
    void BtnSelectPathClick();
    void BtnInputPathNextClick();
    void RecorderButtonClick(TGlyphButton* Sender);
    void BtnRecorderBackClick();
    void BtnRecorderNextClick();
    void BtnInputComponentsBackClick();
    void tsInputComponentsShow();
    void BtnInstallClick();
    void BtnExitClick();
    void BtnChangeFontClick();
    bool FormCloseQuery();
    // The run's progress: the bar, its text and the taskbar button.
    void ShowProgress(unsigned long long done, unsigned long long total, const std::wstring& file);
    // While a program of the medium runs, a close request waits for its end (nothing is left
    // running unseen); then the window closes.
    void SetProgramRunning(bool running);
    bool ProgramRunning() const { return FProgramRunning; }
    // True once the window has been closed (the program is ending).
    bool WindowClosed() const { return Handle() == nullptr; }

    // The run's log file (/LOG); empty: none.
    std::wstring RunLogFileName;
    // What the start did before the first page (an interrupted run undone or finished): the run
    // log's first lines.
    std::vector<std::wstring> StartNotes;
    // The run the command line asks for (set by FormCreate for no arguments, by Preset otherwise);
    // the wizard's choices take the place of its folder, type and driver option.
    TRunRequest Request;
    // The command line presets the run and the wizard's pages.
    void Preset(const TSetupOptions& commandLine);
    // The unattended run of Request in the window (/SILENT): the progress page at once, no
    // question, no box; the window closes by itself at the end. Returns the exit code.
    int RunSilent(TRunLogFile& file);
    // The program's exit code: that of the last run's result (0 while no run has ended).
    int ExitCode = 0;
    // "/SAVEINF": where "Начать установку" writes the wizard's answers first (a full path; empty:
    // nowhere), and the command line's options they name besides the pages' choices.
    std::wstring SaveInfPath;
    TSetupOptions SaveInfOptions;
    // "/NOCANCEL": the silent run's window refuses to close while the run goes on.
    bool NoCancel = false;

    // The folder of the medium the run copies from; empty: the program's own folder.
    std::wstring SourceFolder;

    // The control colour taken from the title picture (0x00BBGGRR).
    COLORREF ControlColor() const { return FControlColor; }

protected:
    bool CloseQuery() override { return FormCloseQuery(); }

private:
    void CreatePages();
    // One function a page: its controls, in InstallPages' order.
    void CreateStartPage();
    void CreateInputPathPage();
    void CreateRecorderPage();
    void CreateInputComponentsPage();
    void CreateProgressInstallPage();
    void CreateCancelPage();
    void CreateChangeFontSizePage();
    TPanel* ButtonBar(TTabSheet* page, int height, int spacer);
    TGlyphButton* BarButton(TPanel* bar, const std::wstring& caption, const wchar_t* glyph, int width,
                            TAlign align);
    void LoadPictures();
    void ChangeFontSize();
    void PressForward();
    // The run's start: the progress page and the source folder; false when the window was closed
    // meanwhile.
    bool StartRunPage();
    // "Начать установку": the command line's request with the wizard's choices; "/SAVEINF" writes
    // them first (false: the file could not be written, the run does not start); the end of a
    // complete run.
    TRunRequest ChosenRequest() const;
    bool SaveChosenAnswers(const TRunRequest& request);
    void ShowRunEnd(const TInstallResult& result);
    void PressCancel();
    COLORREF FControlColor = 0;
    bool FProgramRunning = false;
    bool FSilentRunning = false;
    bool FCloseWaiting = false;
    std::unique_ptr<TTaskbarProgress> FTaskbarProgress;
    int FTaskbarPercent = -1;      // the whole percent the taskbar button shows
    std::unique_ptr<TPaintBox32> FBG;
};

// The application's main window while it exists.
extern TFMain* FMain;
