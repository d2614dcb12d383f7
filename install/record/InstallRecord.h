#pragma once
// The record of what an installation put into the install folder (install/portable/InstallRecord.h
// has its format): worked out at the end of a completed run from the run's known layout, and kept
// durably beside the uninstaller (install/record/Registration.h says where).
#include <string>
#include <vector>

#include "install/portable/InstallRecord.h"

// What a completed run has put into the install folder (ending with "\\"), taken from the layout
// of the run: the files the database and runtime deployment writes (runtime set 0: A, other: B),
// the files of the medium's "backup", "Updater" and "FTDIDriverInstall" trees (as the tree copies
// put them), the run's own small files, every file written since this process
// started inside the installed "backup" and "FTDIDriverInstall" trees (what the run's programs
// wrote there), and the desktop link. Only what exists now is named.
TInstallRecord RecordOfRun(const std::wstring& installDir, const std::wstring& sourceDir, int runtimeSet,
                           const std::wstring& linkPath);

// Every place below the install folder that a run with this medium and runtime set writes, deletes
// or creates (whether it exists now or not), as relative names: the run's small files and folders,
// the deployed files, the trees of the medium where the tree copies put them, and the uninstaller
// and record names of earlier versions. What the run checks for links before it writes anything.
std::vector<std::wstring> RunDestinations(const std::wstring& sourceDir, int runtimeSet);

// Of those, the run's own: its small files and folders, the deployed files, the driver folder,
// the release information and the uninstaller and record names of earlier versions; not the
// backup and updater trees.
std::vector<std::wstring> RunOwnDestinations(int runtimeSet);

// Reads the record kept in `folder` (ending with "\\"). False when there is none (error empty) or
// it cannot be read or is damaged (error says why; the record is then empty).
bool ReadInstallRecord(const std::wstring& folder, TInstallRecord& record, std::wstring& error);

// Writes the record so that a power cut leaves either the old record or the new one whole: a
// temporary name, written and flushed to the disk, then renamed over the record with
// write-through. False with the system's reason when it could not be written.
bool WriteInstallRecord(const std::wstring& folder, const TInstallRecord& record, std::wstring& error);

// The bytes of the recorded files that exist.
unsigned long long RecordedBytes(const std::wstring& installDir, const TInstallRecord& record);
