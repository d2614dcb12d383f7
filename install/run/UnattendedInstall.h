#pragma once
// The side of a run without a person (the installer's /SILENT and /VERYSILENT, the uninstaller's
// too): no message box ever appears. The driver question takes the command line's answer, an older
// release is not put over a newer one (only /ALLOWDOWNGRADE does that, before the question), the
// uninstaller's question is answered "Yes", and every error keeps the run's recommendation (the
// log file notes them: TLoggedUI). The stage, progress and programs go to the window that shows
// the run (/SILENT), when there is one.
#include "install/run/InstallContext.h"

class TUnattendedUI : public TRunUI {
public:
    // installDriver: the command line's answer to the driver question (not /NODRIVER).
    TUnattendedUI(bool installDriver, TRunUI* view) : FInstallDriver(installDriver), FView(view) {}
    void OnStage(TRunStage stage, bool critical) override;
    bool OnProgress(const TRunProgress& progress) override;
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override;
    void OnProgram(const std::wstring& path, bool running) override;

private:
    bool FInstallDriver;
    TRunUI* FView;
};
