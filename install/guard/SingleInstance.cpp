#include "install/guard/SingleInstance.h"

#include <sddl.h>

namespace {

// In the global namespace, so that installers of other sessions (another user logged on, a
// deployment service) see it too; named after the entry of the installed programs. Any user may
// create a name there first and hold it, so that every installation would end with 1618: it is
// used only where the private namespace below cannot be (a run without administrator rights, and
// Wine, which has no private namespaces: docs/threat-model.md).
constexpr const wchar_t* kMutexName = L"Global\\TorveinVozireHolter.Setup";

// The private namespace of the runs with administrator rights: its boundary holds the
// Administrators group, so only a process with that group enabled in its token can create it, and
// its security lets only Administrators and SYSTEM open it. Visible across sessions as the global
// name is. The mutex lives inside it.
constexpr const wchar_t* kBoundaryName = L"TorveinVozireHolter";
constexpr const wchar_t* kNamespaceAlias = L"TorveinVozireHolter";
constexpr const wchar_t* kPrivateMutexName = L"TorveinVozireHolter\\Setup";
constexpr const wchar_t* kAdministratorsOnly = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";

// The boundary and the namespace, open for the rest of the process: the mutex's name exists only
// while its namespace does.
struct TPrivateNamespace {
    HANDLE Boundary = nullptr;
    HANDLE Namespace = nullptr;
    ~TPrivateNamespace()
    {
        if (Namespace) ::ClosePrivateNamespace(Namespace, 0);
        if (Boundary) ::DeleteBoundaryDescriptor(Boundary);
    }
};

// The security descriptor that lets only Administrators and SYSTEM in.
struct TAdministratorsOnly {
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    SECURITY_ATTRIBUTES Attributes{};
    TAdministratorsOnly()
    {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnly, SDDL_REVISION_1, &Descriptor,
                                                                    nullptr))
            Descriptor = nullptr;
        Attributes = {sizeof(Attributes), Descriptor, FALSE};
    }
    ~TAdministratorsOnly()
    {
        if (Descriptor) ::LocalFree(Descriptor);
    }
    SECURITY_ATTRIBUTES* Get() { return Descriptor ? &Attributes : nullptr; }
};

// Opens (or creates) the private namespace; false where it cannot be had: no boundary descriptors
// (Wine answers their creation with null and has none of the other functions, which must then not
// be called), or a token without the Administrators group enabled.
bool OpenPrivateNamespace(TPrivateNamespace& space, TAdministratorsOnly& security)
{
    space.Boundary = ::CreateBoundaryDescriptorW(kBoundaryName, 0);
    if (!space.Boundary) return false;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) ||
        !::AddSIDToBoundaryDescriptor(&space.Boundary, sid) || !security.Get())
        return false;
    // Another run may make it, or end and take it away, in between: tried twice.
    for (int attempt = 0; attempt < 2 && !space.Namespace; ++attempt) {
        space.Namespace = ::CreatePrivateNamespaceW(security.Get(), space.Boundary, kNamespaceAlias);
        if (!space.Namespace && ::GetLastError() == ERROR_ALREADY_EXISTS)
            space.Namespace = ::OpenPrivateNamespaceW(space.Boundary, kNamespaceAlias);
    }
    return space.Namespace != nullptr;
}

}  // namespace

TSingleInstance::TSingleInstance()
{
    static TPrivateNamespace space;
    static TAdministratorsOnly security;
    static const bool inNamespace = OpenPrivateNamespace(space, security);
    if (inNamespace) FMutex.Reset(::CreateMutexW(security.Get(), FALSE, kPrivateMutexName));
    else FMutex.Reset(::CreateMutexW(nullptr, FALSE, kMutexName));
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
