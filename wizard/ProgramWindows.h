#pragma once
// The windows of the program's start (install/run/ModeWindows.h): the installer's wizard, the
// uninstaller's window, the usage window and the boxes.
#include "install/run/ModeWindows.h"

class TProgramWindows : public TModeWindows {
public:
    void StartInstaller(const std::wstring& title) override;
    void StartUninstaller(const std::wstring& title) override;
    void ShowUsage(const std::wstring& caption, const std::wstring& refusal, const std::wstring& usage) override;
    void Notify(const std::wstring& text, TNoticeKind kind) override;
    int RunWizard(const TWizardStart& start) override;
    std::unique_ptr<TRemovalWindow> OpenRemovalWindow() override;
};
