#pragma once
// The side of a run without a person (the installer's /SILENT and /VERYSILENT, the uninstaller's
// too): no message box ever appears. The driver question takes the command line's answer, an older
// release is not put over a newer one (only /ALLOWDOWNGRADE does that, before the question), the
// uninstaller's question is answered "Yes", and every error keeps the run's recommendation (the
// log file notes them: TLoggedUI). The progress log, stage, progress, programs and notes go to the
// window that shows the run (/SILENT), when there is one.
#include "install/run/InstallContext.h"

class TUnattendedUI : public TRunUIRelay {
public:
    // installDriver: the command line's answer to the driver question (not /NODRIVER).
    TUnattendedUI(bool installDriver, TRunUI* view) : TRunUIRelay(view), FInstallDriver(installDriver) {}
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override;
    // The window that shows the run is never asked.
    TErrorAnswer OnError(const TRunError& error) override { return error.Recommended; }

private:
    bool FInstallDriver;
};
