#pragma once
// One installer or uninstaller of the complex at a time, system-wide: each holds the complex's
// named mutex for its whole run; one started meanwhile changes nothing and ends with
// ERROR_INSTALL_ALREADY_RUNNING (1618), which deployment tools know to retry later.
#include "framework/Handles.h"

// The exit code of a run that found another one running.
inline constexpr int kExitAlreadyRunning = 1618;

// The texts a second instance shows (a box) or writes to its log.
inline constexpr const wchar_t* kAlreadyRunningText =
    L"Установка или удаление комплекса \"Торвейн-Vozire\" уже выполняется. Дождитесь окончания "
    L"и запустите программу снова.";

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

private:
    UniqueHandle FMutex;
    bool FHeld = false;
    bool FOwned = false;
};
