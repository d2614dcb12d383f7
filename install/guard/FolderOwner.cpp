/*
 * Judges whether a folder's owner and access list let someone other than administrators delete,
 * rename or re-permission the folder itself, and when they do, rewrites them. The judgement
 * (FolderTakeOverReason) and the rebuild (TakenOverAccessList) walk the access list through the
 * same EntriesOf views and the same Trusted and CoversAdministrators tests, so they agree on which
 * entries matter. TakeOverFolderIfNeeded reads the descriptor with the backup, restore and
 * take-ownership privileges enabled. TakeOverFolder then sets owner Administrators and the rebuilt
 * list, reads the result back and judges it once more. The file also builds the security used to
 * create administrator-owned and administrator-only folders, and checks whether an existing folder
 * is administrator-only.
 */
#include "install/guard/FolderOwner.h"

#include "framework/Handles.h"
#include "framework/SysError.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

namespace {

// A SID in a buffer of its own.
struct TSid {
    // Large enough for any SID, so no allocation is needed and a TSid can be returned by value.
    BYTE Bytes[SECURITY_MAX_SID_SIZE] = {};
    bool Valid = false;
    // Null for a SID that could not be made, so the Same overloads then never match it.
    PSID Get() { return Valid ? Bytes : nullptr; }
};

TSid WellKnown(WELL_KNOWN_SID_TYPE type)
{
    TSid sid;
    DWORD size = sizeof(sid.Bytes);
    // CreateWellKnownSid writes the SID's real length into size, but only Valid is kept;
    // GetLengthSid recovers the length later.
    sid.Valid = ::CreateWellKnownSid(type, nullptr, sid.Bytes, &size) != FALSE;
    return sid;
}

TSid FromText(const wchar_t* text)
{
    TSid sid;
    PSID parsed = nullptr;
    if (::ConvertStringSidToSidW(text, &parsed)) {
        // The parsed SID is copied into the fixed buffer and the system allocation freed, so
        // callers own no memory.
        sid.Valid = ::CopySid(sizeof(sid.Bytes), sid.Bytes, parsed) != FALSE;
        ::LocalFree(parsed);
    }
    return sid;
}

// The accounts and groups the judgement knows by name.
struct TKnownSids {
    TSid Administrators = WellKnown(WinBuiltinAdministratorsSid);
    TSid System = WellKnown(WinLocalSystemSid);
    TSid Everyone = WellKnown(WinWorldSid);
    TSid AuthenticatedUsers = WellKnown(WinAuthenticatedUserSid);
    TSid Users = WellKnown(WinBuiltinUsersSid);
    TSid Interactive = WellKnown(WinInteractiveSid);
    TSid TrustedInstaller = FromText(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
};

const TKnownSids& Known()
{
    // A function-local static is built once, on first use, and C++ makes that first initialisation
    // thread-safe.
    static const TKnownSids known;
    return known;
}

// EqualSid takes a non-const PSID, hence the cast; a null or invalid side compares unequal instead
// of calling EqualSid.
bool Same(PSID a, const TSid& b) { return a && b.Valid && ::EqualSid(a, const_cast<BYTE*>(b.Bytes)); }
bool Same(PSID a, PSID b) { return a && b && ::EqualSid(a, b); }

// An account that may own the folder and change it: administrators' own.
bool Trusted(PSID sid, PSID running)
{
    const TKnownSids& k = Known();
    return Same(sid, k.Administrators) || Same(sid, k.System) || Same(sid, k.TrustedInstaller) || Same(sid, running);
}

// A group or account that every run with administrator rights belongs to: a denial naming it
// stands against the run.
bool CoversAdministrators(PSID sid, PSID running)
{
    const TKnownSids& k = Known();
    return Same(sid, k.Administrators) || Same(sid, k.System) || Same(sid, k.Everyone) ||
           Same(sid, k.AuthenticatedUsers) || Same(sid, k.Users) || Same(sid, k.Interactive) || Same(sid, running);
}

std::wstring NameOf(PSID sid)
{
    wchar_t name[256] = {}, domain[256] = {};
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    // Some well-known accounts have no domain, so the name then stands alone; a SID that cannot be
    // looked up falls back to its S-1-… text, and to "?" when even that fails.
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) && name[0])
        return domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

// The rights that change the folder itself: delete (and so rename) it, rewrite its access list,
// take it over.
constexpr ACCESS_MASK kChangeRights = DELETE | WRITE_DAC | WRITE_OWNER;

ACCESS_MASK Mapped(ACCESS_MASK mask)
{
    // Turns generic bits into file rights so kChangeRights can be tested: GENERIC_ALL becomes
    // FILE_ALL_ACCESS, which holds DELETE, WRITE_DAC and WRITE_OWNER, while GENERIC_WRITE becomes
    // FILE_GENERIC_WRITE, which holds none of them.
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&mask, &mapping);
    return mask;
}

// The entries of the plain kinds (allowed, denied, and their conditional forms) share one layout:
// header, mask, SID.
bool IsAllow(BYTE type) { return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE; }
bool IsDeny(BYTE type) { return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_ACE_TYPE; }

struct TAceView {
    ACE_HEADER* Header = nullptr;
    ACCESS_MASK* Mask = nullptr;
    PSID Sid = nullptr;
};

std::vector<TAceView> EntriesOf(PACL acl)
{
    std::vector<TAceView> entries;
    ACL_SIZE_INFORMATION size{};
    // A null or unreadable list gives no entries; an entry GetAce cannot fetch is skipped.
    if (!acl || !::GetAclInformation(acl, &size, sizeof(size), AclSizeInformation)) return entries;
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace)) continue;
        TAceView view;
        view.Header = static_cast<ACE_HEADER*>(ace);
        // Entries of any other type keep a null Mask and Sid, so every test below checks Mask
        // first and such entries are neither grants of change nor denials.
        if (IsAllow(view.Header->AceType) || IsDeny(view.Header->AceType)) {
            auto* plain = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            view.Mask = &plain->Mask;
            // SidStart is the first DWORD of the SID stored in place, so its address is the SID
            // itself.
            view.Sid = &plain->SidStart;
        }
        entries.push_back(view);
    }
    return entries;
}

// Inherited entries are not judged: the system re-adds them from the parent after a take-over.
bool OwnEntry(const TAceView& e) { return !(e.Header->AceFlags & INHERITED_ACE); }
bool OnFolderItself(const TAceView& e) { return !(e.Header->AceFlags & INHERIT_ONLY_ACE); }

// An own entry that lets someone other than administrators change the folder itself.
bool GrantsChange(const TAceView& e, PSID running)
{
    // Example: an own, non-inherit-only entry giving Users GENERIC_ALL maps to FILE_ALL_ACCESS and
    // counts; the same entry for SYSTEM or the running account does not.
    return e.Mask && IsAllow(e.Header->AceType) && OwnEntry(e) && OnFolderItself(e) &&
           (Mapped(*e.Mask) & kChangeRights) && !Trusted(e.Sid, running);
}

// An own denial that stands against the run.
bool DeniesAdministrators(const TAceView& e, PSID running)
{
    // Unlike GrantsChange, a denial counts even when it is inherit-only.
    return e.Mask && IsDeny(e.Header->AceType) && OwnEntry(e) && CoversAdministrators(e.Sid, running);
}

struct TDescriptorParts {
    PSID Owner = nullptr;
    PACL Dacl = nullptr;
    bool DaclPresent = false;
};

TDescriptorParts PartsOf(PSECURITY_DESCRIPTOR descriptor)
{
    TDescriptorParts parts;
    BOOL defaulted = FALSE, present = FALSE;
    ::GetSecurityDescriptorOwner(descriptor, &parts.Owner, &defaulted);
    // When the call fails, DaclPresent stays false, which the callers treat as "no access list".
    if (::GetSecurityDescriptorDacl(descriptor, &present, &parts.Dacl, &defaulted)) parts.DaclPresent = present;
    return parts;
}

TSid RunningAccount()
{
    TSid sid;
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return sid;
    UniqueHandle token(raw);
    // The buffer holds a TOKEN_USER followed by a SID of the largest size, so one
    // GetTokenInformation call suffices.
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    DWORD size = 0;
    if (::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &size))
        sid.Valid = ::CopySid(sizeof(sid.Bytes), sid.Bytes, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != FALSE;
    return sid;
}

// Enables the privileges of the list the token holds, for as long as it lives; restores the earlier
// state at the end.
class TPrivileges {
public:
    explicit TPrivileges(std::initializer_list<const wchar_t*> names)
    {
        HANDLE raw = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return;
        FToken.Reset(raw);
        for (const wchar_t* name : names) {
            TOKEN_PRIVILEGES wanted{};
            wanted.PrivilegeCount = 1;
            wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (!::LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid)) continue;
            TOKEN_PRIVILEGES before{};
            DWORD size = 0;
            // AdjustTokenPrivileges succeeds even for a privilege the token lacks, then setting
            // ERROR_NOT_ALL_ASSIGNED; the previous state lists only privileges it actually
            // changed, so one already enabled gives a count of 0 and is left enabled at the end.
            if (::AdjustTokenPrivileges(FToken.Get(), FALSE, &wanted, sizeof(before), &before, &size) &&
                ::GetLastError() == ERROR_SUCCESS && before.PrivilegeCount == 1)
                FRestore.push_back(before);
        }
    }
    TPrivileges(const TPrivileges&) = delete;
    TPrivileges& operator=(const TPrivileges&) = delete;
    ~TPrivileges()
    {
        // Each saved entry holds the privilege's earlier attributes, so applying it disables
        // exactly what the constructor enabled.
        for (TOKEN_PRIVILEGES& before : FRestore) ::AdjustTokenPrivileges(FToken.Get(), FALSE, &before, 0, nullptr, nullptr);
    }

private:
    UniqueHandle FToken;
    std::vector<TOKEN_PRIVILEGES> FRestore;
};

struct TLocalDescriptor {
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    ~TLocalDescriptor()
    {
        if (Descriptor) ::LocalFree(Descriptor);
    }
};

}  // namespace

std::wstring FolderTakeOverReason(PSECURITY_DESCRIPTOR descriptor, PSID runningAccount)
{
    const TDescriptorParts parts = PartsOf(descriptor);
    std::vector<std::wstring> reasons;
    // A missing owner and an untrusted owner are reported apart; TrustedInstaller, SYSTEM,
    // Administrators and the running account pass.
    if (!parts.Owner) reasons.push_back(L"у неё не указан владелец");
    else if (!Trusted(parts.Owner, runningAccount)) reasons.push_back(L"её владелец - " + NameOf(parts.Owner));
    if (!parts.DaclPresent || !parts.Dacl) {
        reasons.push_back(L"у неё нет списка доступа (любой может изменить её)");
    } else {
        for (const TAceView& e : EntriesOf(parts.Dacl)) {
            if (GrantsChange(e, runningAccount))
                reasons.push_back(NameOf(e.Sid) + L" может удалить или переименовать её либо изменить её права доступа");
            else if (DeniesAdministrators(e, runningAccount))
                reasons.push_back(L"её права доступа запрещают доступ для " + NameOf(e.Sid));
        }
    }
    std::wstring text;
    // Joins the reasons with "; ": reasons "A" and "B" give "A; B", none gives the empty text that
    // means "nothing to do".
    for (const std::wstring& reason : reasons) text += (text.empty() ? L"" : L"; ") + reason;
    return text;
}

PACL TakenOverAccessList(PSECURITY_DESCRIPTOR descriptor, PSID runningAccount, std::vector<BYTE>& storage)
{
    const TDescriptorParts parts = PartsOf(descriptor);
    std::vector<std::vector<BYTE>> denials, grants;
    auto copyOf = [](const TAceView& e) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(e.Header);
        return std::vector<BYTE>(bytes, bytes + e.Header->AceSize);
    };
    // Administrators and SYSTEM first: the folder stays the run's whatever its parent passes on.
    for (const TSid* sid : {&Known().Administrators, &Known().System}) {
        // Without these two SIDs no list is built, and the caller reports failure.
        if (!sid->Valid) return nullptr;
        const DWORD sidSize = ::GetLengthSid(const_cast<BYTE*>(sid->Bytes));
        // SidStart already holds the SID's first 4 bytes. Administrators (two subauthorities, 16
        // bytes) gives 12 − 4 + 16 = 24 bytes; SYSTEM (one subauthority, 12 bytes) gives 20.
        std::vector<BYTE> ace(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sidSize);
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace.data());
        allowed->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
        allowed->Header.AceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        allowed->Header.AceSize = WORD(ace.size());
        allowed->Mask = FILE_ALL_ACCESS;
        ::CopySid(sidSize, &allowed->SidStart, const_cast<BYTE*>(sid->Bytes));
        grants.push_back(std::move(ace));
    }
    BYTE revision = ACL_REVISION;
    if (parts.DaclPresent && parts.Dacl) {
        // The list's revision is never lower than the old one's, so every entry copied from it is
        // accepted by AddAce.
        revision = std::max<BYTE>(revision, parts.Dacl->AclRevision);
        for (const TAceView& e : EntriesOf(parts.Dacl)) {
            // Inherited entries come back from the parent through the unprotected set; denials
            // against administrators are dropped for good.
            if (!OwnEntry(e) || DeniesAdministrators(e, runningAccount)) continue;
            if (!GrantsChange(e, runningAccount)) {
                (e.Mask && IsDeny(e.Header->AceType) ? denials : grants).push_back(copyOf(e));
                continue;
            }
            const BYTE inheritance = e.Header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
            if (inheritance) {
                // What the files and folders inside get stays whole.
                std::vector<BYTE> inside = copyOf(e);
                // Example: Users GENERIC_ALL with OI|CI becomes an inherit-only copy, so files and
                // subfolders still get full control.
                reinterpret_cast<ACE_HEADER*>(inside.data())->AceFlags |= INHERIT_ONLY_ACE;
                grants.push_back(std::move(inside));
            }
            // For the folder itself the same rights minus the change rights remain, e.g.
            // FILE_ALL_ACCESS without DELETE, WRITE_DAC and WRITE_OWNER; a mask holding only
            // change rights leaves no copy.
            const ACCESS_MASK own = Mapped(*e.Mask) & ~kChangeRights;
            if (own) {
                std::vector<BYTE> itself = copyOf(e);
                auto* header = reinterpret_cast<ACE_HEADER*>(itself.data());
                // All inheritance flags are cleared so this trimmed copy reaches nothing below the
                // folder.
                header->AceFlags &= BYTE(~(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE |
                                           INHERIT_ONLY_ACE));
                reinterpret_cast<ACCESS_ALLOWED_ACE*>(itself.data())->Mask = own;
                grants.push_back(std::move(itself));
            }
        }
    }
    size_t total = sizeof(ACL);
    for (const auto* list : {&denials, &grants})
        for (const std::vector<BYTE>& ace : *list) total += ace.size();
    storage.assign(total, 0);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    // An ACL's size is a WORD, so a list past 65535 bytes cannot be built.
    if (total > 0xFFFF || !::InitializeAcl(acl, DWORD(total), revision)) return nullptr;
    for (const auto* list : {&denials, &grants})
        for (const std::vector<BYTE>& ace : *list)
            if (!::AddAce(acl, revision, MAXDWORD, const_cast<BYTE*>(ace.data()), DWORD(ace.size()))) return nullptr;
    return acl;
}

namespace {

// Fills LogLine only; Needed stays true and Done false, which is how callers see a failed
// take-over.
TFolderTakeOver Failed(TFolderTakeOver result, const std::wstring& path, const std::wstring& what, DWORD code)
{
    result.LogLine = L"Ошибка: папку " + path + L" могут изменять пользователи (" + result.Reason + L"), а " + what +
                     L": " + SystemErrorText(code);
    return result;
}

}  // namespace

TFolderTakeOver TakeOverFolderIfNeeded(HANDLE folder, const std::wstring& path)
{
    TFolderTakeOver result;
    // Without administrator rights the default result is returned: nothing needed, no log line.
    if (!RunsAsAdministrator()) return result;
    // The backup and restore privileges open the folder for its security whatever its list says.
    TPrivileges privileges({SE_BACKUP_NAME, SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME});
    // FILE_FLAG_OPEN_REPARSE_POINT reopens the folder itself rather than what a reparse point
    // leads to.
    UniqueHandle own(::ReOpenFile(folder, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    // If the reopen fails, the caller's handle is used, with whatever rights it has.
    const HANDLE handle = own ? own.Get() : folder;
    TLocalDescriptor current;
    const DWORD read = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, nullptr, nullptr, &current.Descriptor);
    // An unreadable folder counts as needing a take-over that was not done.
    if (read != ERROR_SUCCESS) {
        result.Needed = true;
        result.Reason = L"её владелец и права доступа не прочитаны";
        result.LogLine = L"Ошибка: владелец и права доступа папки " + path + L" не прочитаны: " + SystemErrorText(read);
        return result;
    }
    TSid running = RunningAccount();
    // A quick judgement; TakeOverFolder judges again to fill Reason.
    if (FolderTakeOverReason(current.Descriptor, running.Get()).empty()) return result;
    return TakeOverFolder(handle, path, current.Descriptor);
}

TFolderTakeOver TakeOverFolder(HANDLE folder, const std::wstring& path, PSECURITY_DESCRIPTOR current)
{
    TFolderTakeOver result;
    TSid running = RunningAccount();
    result.Reason = FolderTakeOverReason(current, running.Get());
    result.Needed = !result.Reason.empty();
    if (!result.Needed) return result;
    std::vector<BYTE> storage;
    PACL dacl = TakenOverAccessList(current, running.Get(), storage);
    TSid administrators = WellKnown(WinBuiltinAdministratorsSid);
    if (!dacl || !administrators.Valid) return Failed(result, path, L"новый список доступа не составлен", ::GetLastError());
    // Not protected: the system takes the parent's inheritable entries again.
    const DWORD set = ::SetSecurityInfo(folder, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                            UNPROTECTED_DACL_SECURITY_INFORMATION,
                                        administrators.Get(), nullptr, dacl, nullptr);
    if (set != ERROR_SUCCESS) return Failed(result, path, L"заменить её владельца и права доступа не удалось", set);
    TLocalDescriptor after;
    // Reads the folder back because the set result also holds the parent's inherited entries, and
    // the judgement must pass on what the folder really has.
    const DWORD read = ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, nullptr, nullptr, &after.Descriptor);
    if (read != ERROR_SUCCESS) return Failed(result, path, L"её новые права доступа не прочитаны", read);
    if (const std::wstring still = FolderTakeOverReason(after.Descriptor, running.Get()); !still.empty()) {
        result.LogLine = L"Ошибка: папку " + path + L" могут изменять пользователи и после замены её владельца и прав "
                         L"доступа (" + still + L")";
        return result;
    }
    // Done is set only after the re-read passes the judgement.
    result.Done = true;
    result.LogLine = L"Папку " + path + L" могли изменять пользователи (" + result.Reason +
                     L"): владелец заменён на \"Администраторы\", права доступа к самой папке сброшены к "
                     L"наследуемым от родительской папки";
    return result;
}

bool RunsAsAdministrator()
{
    TSid administrators = WellKnown(WinBuiltinAdministratorsSid);
    BOOL member = FALSE;
    // CheckTokenMembership with a null token tests the calling thread's token and counts only
    // enabled groups, so a token in which Administrators is present but not enabled does not pass
    // here.
    if (administrators.Valid && ::CheckTokenMembership(nullptr, administrators.Get(), &member) && member) return true;
    TSid running = RunningAccount();
    // SYSTEM passes even when its token does not show Administrators as enabled.
    return Same(running.Get(), Known().System);
}

TAdminOwnedSecurity::TAdminOwnedSecurity()
{
    DWORD size = sizeof(FSid);
    // Any failure leaves FValid false, so Get() returns null and the system's default owner
    // applies.
    if (!RunsAsAdministrator() || !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, FSid, &size)) return;
    if (!::InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&FDescriptor, FSid, FALSE))
        return;
    FAttributes.nLength = sizeof(FAttributes);
    FAttributes.lpSecurityDescriptor = &FDescriptor;
    FAttributes.bInheritHandle = FALSE;
    FValid = true;
}

TAdminOnlySecurity::TAdminOnlySecurity()
{
    TSid running = RunningAccount();
    // SDDL: O:BA makes Administrators the owner; D:P protects the list from inheritance; each
    // (A;OICI;FA;;;x) gives x full control over the folder, its subfolders and files, for BA
    // (Administrators) and SY (SYSTEM).
    std::wstring text = RunsAsAdministrator() ? L"O:BA" : L"";
    text += L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    wchar_t* account = nullptr;
    if (running.Valid && ::ConvertSidToStringSidW(running.Get(), &account)) {
        text += L"(A;OICI;FA;;;" + std::wstring(account) + L")";
        ::LocalFree(account);
    }
    // A failed conversion leaves Get() null.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &FDescriptor, nullptr))
        FDescriptor = nullptr;
}

TAdminOnlySecurity::~TAdminOnlySecurity()
{
    if (FDescriptor) ::LocalFree(FDescriptor);
}

std::wstring AdminOnlyFolderReason(HANDLE folder)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    TLocalDescriptor current;
    // owner and dacl point into current.Descriptor, which is freed when the function returns.
    if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &current.Descriptor) != ERROR_SUCCESS)
        return L"права доступа не читаются";
    TSid running = RunningAccount();
    // A null owner fails Trusted and so gives this reason.
    if (!Trusted(owner, running.Get())) return L"владелец папки — не администраторы";
    if (!dacl) return L"у папки нет списка доступа";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // Only plain allowed entries are examined; every other type is skipped.
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!Trusted(reinterpret_cast<PSID>(&allowed->SidStart), running.Get()))
            return L"папку могут изменять другие пользователи";
    }
    return {};
}
