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

// The install folder an uninstaller started as `self` works on: /DIR when given (the entry's
// command lines give it); otherwise the folder the record beside it names (its folder of the
// complex's own, install/record/Registration.h); for an uninstaller of an earlier version in the install
// folder (an "Uninstall.exe", or a folder with a record that names no folder), that folder;
// otherwise the registered installation's. Empty when none is known.
std::wstring UninstallFolderFor(bool dirGiven, const std::wstring& dir, const std::wstring& self);

// Why the link `linkPath` of a record is not the one the installation made, or empty when it is:
// it must lie directly in the current user's or the common desktop, be named as the run names it
// (linkFileName: the product name of the program's string table and ".lnk"), and point into
// installDir. COM is initialised for the call where the thread has not done it.
std::wstring ProductLinkRefusal(const std::wstring& linkPath, const std::wstring& installDir,
                                const std::wstring& linkFileName);
