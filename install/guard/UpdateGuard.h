#pragma once
// Before an installation changes anything in a folder that holds an installation: the releases
// compared (a newer installed release is not replaced unasked) and the files the run replaces
// checked for being held by other programs (nothing is changed while one is).
#include <optional>
#include <string>

#include "install/run/InstallContext.h"

struct TInstallOptions;

// The release installed in the folder: the value "Release" of the entry of the installed programs
// that names this folder, else the release level of the folder's "ReleaseInfo" (installations
// before that value recorded only the level there); none when neither names a release.
std::optional<long long> InstalledRelease(const std::wstring& installDir);

// The medium's release: the newest subfolder of its "backup" as the run chooses it; none when the
// medium has no backup subfolder or a name that is no date (the run then ends as it always did).
std::optional<long long> MediumRelease(const std::wstring& sourceDir);

// How the guard ended.
enum class TGuardEnd {
    GoOn,            // nothing stands in the way
    NewerInstalled,  // a newer release is installed, and the run was not allowed to replace it
    FilesHeld,       // files the run would replace are held, and the run was not to wait
};

// The guard, called once before the run's first write: names both releases in the run's log
// file; asks (TRunQuestion::InstallOlderRelease) before an older release replaces a newer one,
// unless options.AllowDowngrade; finds the held files, with options.CloseApplications first asks
// the complex's programs to close (up to 30 s), and reports the held files as an error that
// allows trying again (TErrorKind::FilesHeld) for as long as files are held. message: why the run ends, for its log.
TGuardEnd GuardUpdate(const TInstallContext& ctx, const TInstallOptions& options, std::wstring& message);
