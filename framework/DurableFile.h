#pragma once
// Writes that leave a file either as it was or whole, also when the power fails on the way.
//
// The order is the one databases use: the new content goes to a temporary file beside the old one,
// is flushed to the disk (FlushFileBuffers), and only then takes the old one's place by a rename;
// then the rename itself is made durable: the folder's entries are flushed where the system allows
// it (a folder handle), and the file is flushed once more under its new name, which on journaling
// filesystems commits its name with it. A power cut before the rename is durable leaves the old
// file (or none); after it, the new one, whole. Never an empty or half-written file under the
// real name.
#include <windows.h>

#include <string>

// The temporary name the writes below use beside `path`: "<name>.~HolterSetup-<token>.new", where
// the token is 16 hexadecimal digits keyed by a secret the process draws once (the same file gets
// the same name within a run; one name seen tells nothing of another): a name no person would
// choose (the clinic's own "<name>.new", ".old" or ".tmp" is never touched) and no other user can
// guess.
// A run that was interrupted may leave it behind; the next write of the same file, and the next
// run's sweep of the folders it writes (SweepDurableLeftovers), remove it.
std::wstring DurableTemporaryName(const std::wstring& path);

// The name under which a replace keeps the old file until the new one has its place:
// "<name>.~HolterSetup-<token>.old".
std::wstring DurableBackupName(const std::wstring& path);

// The name under which a copy writes `path` before it is complete: "<name>.~HolterSetup-<token>.part".
std::wstring DurablePartName(const std::wstring& path);

// True for a name that DurableTemporaryName or DurableBackupName gave for `path` in any process
// (the marker and a token of 16 lower-case hexadecimal digits, or the decimal process id that
// earlier releases used), ending in ".new" (temporary) or ".old" (backup) as asked.
bool IsDurableLeftoverName(const std::wstring& path, const std::wstring& candidate, bool backup);

// True for a name (the last part of a path, or a whole path) that carries this program's marker of
// temporaries, ".~HolterSetup-", as every name above does.
bool HasDurableMarker(const std::wstring& path);

// Creates the temporary file `temporary` new (CREATE_NEW, write access, no sharing): a file of that
// name left by an earlier process is removed first (by name: a link there is removed, never
// followed), and the new file is never a link (framework/LinkGuard.h). INVALID_HANDLE_VALUE and
// the system's error when it cannot be created.
HANDLE CreateDurableTemporary(const std::wstring& temporary);

// Replaces the existing `path` by the flushed file `temporary` with the system's replace, which
// keeps the old file's identity (attributes, security descriptor, creation time). The replace is
// two renames on some systems (Wine's: the old file aside, the new one in its place), so the old
// file goes aside under DurableBackupName, which stays until the new name is durable: a power cut
// in between leaves the old file whole under that name, and RestoreInterruptedReplace puts it
// back. ERROR_SUCCESS, or the replace's error (the old file is then back under its name where the
// replace had moved it).
DWORD ReplaceWithTemporaryFile(const std::wstring& temporary, const std::wstring& path);

// Undoes what a power cut left of an interrupted replace: where `path` is missing and a backup of
// this program exists (IsDurableLeftoverName, of any process), the newest backup (the old file,
// whole) takes its name again; a backup beside an existing file is a leftover and is removed, and
// so is a temporary of another process. Only names of this program are touched.
void RestoreInterruptedReplace(const std::wstring& path);

// Removes every temporary and backup of this program beside `path` (IsDurableLeftoverName, of any
// process), by name: a link of such a name goes, never what it points to.
void RemoveDurableLeftovers(const std::wstring& path);

// What a killed run left in `folder`: every file with this program's marker. An interrupted
// replace whose file is missing gets its old file back (RestoreInterruptedReplace); every other
// temporary, backup and partial copy of this program is removed. Nothing without the marker
// is touched.
void SweepDurableLeftovers(const std::wstring& folder);

// Flushes a file's cached data and attributes to the disk through a handle of its own (the
// system keeps one cache per file, so data another handle wrote is flushed too). False where the
// file cannot be opened for writing or the flush fails.
bool FlushFileToDisk(const std::wstring& path);

// Flushes the entries of the folder (names created, renamed or removed in it) where the system
// allows flushing a folder handle. False where it does not; the callers go on.
bool FlushFolderEntries(const std::wstring& folder);

// Makes the current name of the file `path` durable after a rename or replace: its folder's
// entries flushed where the system allows, and the file flushed under that name.
void MakeNameDurable(const std::wstring& path);

// Puts the flushed file `temporary` in the place of `path` (replacing an existing file) and makes
// the new name durable. ERROR_SUCCESS, or the rename's error (the temporary is then left to the
// caller).
DWORD CommitTemporaryFile(const std::wstring& temporary, const std::wstring& path);

// Writes `size` bytes as the whole new content of `path` through its temporary name: written,
// flushed, renamed over the old file, the name made durable. ERROR_SUCCESS or the system's error;
// on an error the temporary is removed and `path` is as it was.
DWORD WriteFileWhole(const std::wstring& path, const void* data, size_t size);
