#pragma once
// A folder tree copied: listed on the calling thread, its files copied on workers
// (install/copy/ParallelCopy.h).
#include "install/copy/FileCopy.h"
#include "install/copy/ParallelCopy.h"

#include <string>
#include <vector>

// Copies a folder tree; both paths without a trailing "\\". The destination and its missing
// parents are created; files come before subfolders at each level; hidden and system files are
// copied, hidden and system subfolders are not entered; files keep their attributes and times;
// existing files are replaced (a read-only one too: its attribute is cleared first), extra
// destination files stay. A file that cannot be copied is skipped; hooks.NotCopied names it. The
// files are copied on several workers at once (install/copy/ParallelCopy.h), from an optical drive or a
// slow medium one at a time.
void CopyFolderTree(const std::wstring& source, const std::wstring& destination);
// The same with the system's copy reporting each chunk; false when the hooks stopped it.
bool CopyFolderTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks);

// What a tree copy of source to destination does, in its order: at each level the folder itself,
// its files (but those hooks.Skip answers true for), then its subfolders (hidden and system ones
// not entered).
std::vector<TParallelEntry> ListFolderTree(const std::wstring& source, const std::wstring& destination,
                                           const TCopyHooks& hooks = {});
