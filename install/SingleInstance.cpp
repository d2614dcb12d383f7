#include "install/SingleInstance.h"

namespace {

// In the global namespace, so that installers of other sessions (another user logged on, a
// deployment service) see it too; named after the entry of the installed programs.
constexpr const wchar_t* kMutexName = L"Global\\TorveinVozireHolter.Setup";

}  // namespace

TSingleInstance::TSingleInstance()
{
    FMutex.Reset(::CreateMutexW(nullptr, FALSE, kMutexName));
    if (!FMutex) {
        // Made by a run of another account with its own security: that run is going on.
        FHeld = ::GetLastError() != ERROR_ACCESS_DENIED;
        return;
    }
    const DWORD wait = ::WaitForSingleObject(FMutex.Get(), 0);
    FOwned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    FHeld = FOwned || wait == WAIT_FAILED;
}

void TSingleInstance::Release()
{
    if (FOwned) ::ReleaseMutex(FMutex.Get());
    FOwned = false;
}

TSingleInstance::~TSingleInstance() { Release(); }
