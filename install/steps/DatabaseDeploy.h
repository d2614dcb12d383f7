#pragma once
// Deployment of the database template and of the database engine's files into the install folder.
#include "install/run/InstallContext.h"

#include <string>
#include <vector>

// Creates "DTAfb\\" (an error box and a log line when that fails), puts the template "Q12.FDB"
// there unless a database of that name exists already (an existing database is never replaced),
// copies the runtime file set chosen by ctx.RuntimeSet, the "intl" and "udf" files and the four
// function libraries, each reported as one log line. Returns true when the block completed and
// false when it ended the run (the folder could not be created, or a transfer failed outside the
// function libraries). Errors of CopyFileWithDate (a source that cannot be opened, a destination
// that cannot be created) pass through to the caller; the open line then keeps no suffix.
bool DeployDatabaseAndRuntime(const TInstallContext& ctx);

// The bytes the deployment will copy from the medium (the template only where no database is).
unsigned long long DatabaseAndRuntimeBytes(const TInstallContext& ctx);
// The same, file by file.
std::vector<unsigned long long> DatabaseAndRuntimeFileSizes(const TInstallContext& ctx);

// The names, relative to the install folder, of every file the deployment writes with the runtime
// set (0: set A, other: set B): the template, the runtime set, "intl", "udf" and the libraries.
std::vector<std::wstring> DeployedFileNames(int runtimeSet);
