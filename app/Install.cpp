// The program's entry: the start-up order of the installer, made explicit.
#include <windows.h>

#include <memory>
#include <string>

#include "common/SharedUnits.h"
#include "common/TH_Common_Var.h"
#include "framework/Forms.h"
#include "ui/ScreenMonitorManager.h"
#include "ui/WaitRun.h"
#include "wizard/Main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // 1. The shared units of the complex: log, common variables and settings, reference texts.
    InitializeSharedUnits();
    {
        // 2.1 The current folder is the program's own folder.
        ::SetCurrentDirectoryW(ModuleFolder().c_str());
        // 2.2 The monitor manager, monitor 0.
        myScreen = new TmyScreen();   // lives as long as the process
        SelectMonitor(0);
        // 2.3 The application object (COM for this thread) and its title.
        Application().Initialize();
        Application().SetTitle(L"Установка комплекса \"Торвейн-Vozire\"");
        // 2.4 The main window; FormCreate runs while it is created.
        auto mainForm = std::make_unique<TFMain>();
        Application().SetMainForm(mainForm.get());
        // 2.5 The launch progress window, hidden.
        auto waitRun = std::make_unique<TFWaitRun>();
        mainForm->Show();
        // 2.6 The message loop, until the main window has closed.
        Application().Run();
        Application().SetMainForm(nullptr);
    }
    // 3. The shared units finalise in reverse order.
    FinalizeSharedUnits();
    return 0;
}
