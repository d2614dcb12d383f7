#pragma once
// The room an installation run needs, asked of the volumes it writes to before its first change
// (the arithmetic: install/portable/DiskSpace.h).
#include <string>
#include <vector>

#include "install/run/InstallRequest.h"
#include "install/portable/DiskSpace.h"

// What the run will write, volume by volume, and whether each has room for it.
struct TSpaceCheck {
    std::vector<TVolumeNeed> Volumes;   // the install folder's volume first
    int Short = -1;                     // the first volume without room; -1 when all have room
    bool Enough() const { return Short < 0; }
    std::wstring Text() const { return Enough() ? std::wstring() : NoSpaceText(Volumes[size_t(Short)]); }
};

// Counts what the run will write: on the install folder's volume the medium's files it copies
// (the database template only where no database is, the runtime set, "intl", "udf", the function
// libraries, the driver's tree when the driver step is on, the backup and updater trees, the
// release information) and the run's small files; on the Windows folder's volume the fonts it
// installs; on the volume of the uninstaller's folder the uninstaller and its record. Every file
// counts whole (a file it replaces frees its old bytes only after the new copy is complete), in
// whole clusters. Each volume's free room (for this user) is asked by path of the folder or, before
// it exists, of its nearest existing parent: nothing is created or changed. A volume whose room
// cannot be asked is left out.
TSpaceCheck CheckInstallSpace(const TInstallContext& ctx, const TInstallOptions& options);
