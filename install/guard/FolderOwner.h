#pragma once
// The install folder's owner and access list. Users of the PC may create folders in "C:\\", so an
// install folder may exist before the first installation, made by a user: owned by that user (an
// owner can always rewrite the access list, also while the run holds the folder open), or with an
// access list that lets users delete it, rename it or change its permissions. Such a folder is
// taken over before anything is written into it: owner Administrators, its own entries stripped of
// what users could do to the folder itself, and the entries its parent passes on taken again. What
// the complex's programs get below it (the clinic's data, the settings: users' "Modify" on the
// files and folders inside) stays as it was.
//
// Folders the run creates get Administrators as their owner from the start (TAdminOwnedSecurity).
#include <windows.h>

#include <string>
#include <vector>

// Why the folder described by `descriptor` (its owner and access list) is one a user could change
// itself; empty when it is not. `runningAccount` (may be null) is the account of this run, which
// counts with Administrators and SYSTEM. A folder must be taken over when
//   - its owner is not Administrators, SYSTEM, TrustedInstaller or the running account;
//   - it has no access list at all (everybody may do anything);
//   - an entry of its own (not inherited) that applies to the folder itself (not inherit-only)
//     allows another account or group DELETE, WRITE_DAC or WRITE_OWNER (also through GENERIC_ALL);
//   - an entry of its own denies something to Administrators, SYSTEM, or a group every
//     administrator is in (Everyone, Authenticated Users, Users, Interactive): what the run could
//     then not see or do there.
// Entries inherited from the parent are not judged: they come back as they are whatever is done
// here (on Windows' system drive they give Authenticated Users "Modify" on a folder made in the
// drive's root, docs/threat-model.md).
std::wstring FolderTakeOverReason(PSECURITY_DESCRIPTOR descriptor, PSID runningAccount);

// The folder's own entries as they are after a take-over: Administrators and SYSTEM full control
// (this folder, subfolders and files) first; every other entry of its own that allowed a change
// of the folder itself split into an inherit-only copy with its whole rights (what the files and
// folders inside get stays) and, for the folder itself, a copy without DELETE, WRITE_DAC and
// WRITE_OWNER; the denials that stood against administrators left out; every other own entry
// kept as it is. Inherited entries are not part of it (the system adds them from the parent).
// Returns the access list in `storage`; null when it cannot be built.
PACL TakenOverAccessList(PSECURITY_DESCRIPTOR descriptor, PSID runningAccount, std::vector<BYTE>& storage);

// What TakeOverFolderIfNeeded did.
struct TFolderTakeOver {
    bool Needed = false;   // the folder was one a user could change (Reason says why)
    bool Done = false;     // and it has been taken over
    std::wstring Reason;
    // The line for the run's log: empty when nothing had to be done; a note when it was taken
    // over; a text starting with "Ошибка: " when it had to be and could not be.
    std::wstring LogLine;
};

// The entry point for the install folder: looks at the open folder `folder` (any handle to it; the
// folder is opened again through this handle for READ_CONTROL, WRITE_DAC and WRITE_OWNER, with
// the backup and restore privileges an administrator's token holds enabled meanwhile, so that an
// access list that denies administrators does not stand in the way) and, when FolderTakeOverReason
// finds a reason, takes it over through that handle: owner Administrators, access list
// TakenOverAccessList with the parent's inheritable entries taken again (not protected). Then reads
// it back and checks it once more. `path` is only for the texts. A run without administrator rights
// (an installation of one user) changes nothing and returns nothing to do: such a run has no more
// rights than the folder's users.
TFolderTakeOver TakeOverFolderIfNeeded(HANDLE folder, const std::wstring& path);

// The take-over of TakeOverFolderIfNeeded for a folder whose owner and access list are `current`
// (as read from it), through `folder` opened for READ_CONTROL, WRITE_DAC and WRITE_OWNER.
TFolderTakeOver TakeOverFolder(HANDLE folder, const std::wstring& path, PSECURITY_DESCRIPTOR current);

// Security attributes that give what the run creates Administrators as its owner (the access list
// is the one inherited from the parent, as without them). For a run without administrator rights
// Get() is null (the system's default owner; such a run cannot name another owner).
class TAdminOwnedSecurity {
public:
    TAdminOwnedSecurity();
    TAdminOwnedSecurity(const TAdminOwnedSecurity&) = delete;
    TAdminOwnedSecurity& operator=(const TAdminOwnedSecurity&) = delete;
    SECURITY_ATTRIBUTES* Get() { return FValid ? &FAttributes : nullptr; }

private:
    BYTE FSid[SECURITY_MAX_SID_SIZE] = {};
    SECURITY_DESCRIPTOR FDescriptor{};
    SECURITY_ATTRIBUTES FAttributes{};
    bool FValid = false;
};

// The security of a folder only administrators may open (a run's undo folder, as Windows
// Installer's rollback folder): owner Administrators where the run has administrator rights (else
// the system's default, the running account), full control for Administrators, SYSTEM and the
// running account, nothing inherited from the parent. Get() is null where it cannot be made.
class TAdminOnlySecurity {
public:
    TAdminOnlySecurity();
    ~TAdminOnlySecurity();
    TAdminOnlySecurity(const TAdminOnlySecurity&) = delete;
    TAdminOnlySecurity& operator=(const TAdminOnlySecurity&) = delete;
    PSECURITY_DESCRIPTOR Get() const { return FDescriptor; }

private:
    PSECURITY_DESCRIPTOR FDescriptor = nullptr;
};

// Why the folder behind `folder` (opened with READ_CONTROL) is not one only administrators may
// open; empty when it is: its owner is Administrators, SYSTEM, TrustedInstaller or the running
// account, and every entry that allows anything names one of them.
std::wstring AdminOnlyFolderReason(HANDLE folder);

// True when this process runs with administrator rights (a member of Administrators with that
// group enabled, or SYSTEM).
bool RunsAsAdministrator();
