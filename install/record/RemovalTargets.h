#pragma once
// What the installation's record says the removal removes: the record of an install folder, and
// the desktop link the run made.
#include <string>

#include "install/portable/InstallRecord.h"

// The record of installDir: beside the entry's uninstaller (either root) when it names installDir,
// otherwise the one an earlier version kept in installDir. folder receives where it lies; false
// when there is none (error empty) or it is damaged (error says why).
bool FindRecord(const std::wstring& installDir, TInstallRecord& record, std::wstring& folder, std::wstring& error);

// The file name of the run's desktop link: the product name of the program's string table
// (entry 1) and ".lnk"; empty where the program has none (the link is then kept).
std::wstring ProductLinkFileName();
