#pragma once
// One installer or uninstaller of the complex at a time, system-wide: each holds the complex's
// named mutex for its whole run; one started meanwhile changes nothing and ends with
// ERROR_INSTALL_ALREADY_RUNNING (1618, ecAlreadyRunning in install/run/RunEnd.h), which deployment tools
// know to retry later.
#include "framework/Handles.h"

// The texts a second instance shows (a box) or writes to its log. The other one may be a wizard
// still on its first page: the user can close its window as well as wait for it.
inline constexpr const wchar_t* kAlreadyRunningText =
    L"Программа установки или удаления комплекса \"Торвейн-Vozire\" уже запущена. Закройте её окно "
    L"или дождитесь окончания её работы и запустите программу снова.";

class TSingleInstance {
public:
    // Takes the mutex; Held() tells whether it was free. An abandoned mutex (a run that was ended)
    // counts as free.
    TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;
    ~TSingleInstance();
    // True when this process runs alone: it holds the mutex (or the system could not make one,
    // which stops no run).
    bool Held() const { return FHeld; }
    // Lets go of the mutex before the object ends: once the run and its window are over, a new
    // start need not wait for this process to wind down (that can take seconds).
    void Release();

private:
    UniqueHandle FMutex;
    bool FHeld = false;
    bool FOwned = false;
};
