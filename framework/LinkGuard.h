#pragma once
// No write, delete or folder creation through a link (issue 25). The install folder is one that
// every user of the PC may change, and the installer and the uninstaller run with administrator
// rights: a junction, a symbolic link or a mount point that a user put below it, or a second hard
// link to a file, would otherwise steer a write or a deletion to a file the user may not change.
// These checks are the one place that tells: the run checks the places it will write before it
// writes anything, the uninstaller checks every file and folder it has opened before it deletes
// it (through that handle), and the log and record writers check the file they opened.
//
// "Final path" is the path the system gives for an open handle (GetFinalPathNameByHandleW),
// which resolves every link on the way; a place is linked when its final path is not the final
// path of its folder followed by its own name. Under Wine a Unix symbolic link inside the drive
// shows as a folder with FILE_ATTRIBUTE_REPARSE_POINT, and its final path is the folder it
// points to; a symbolic link to a file shows no attribute, but its final path tells.
#include <windows.h>

#include "framework/FinalPath.h"

#include <string>
#include <vector>

// The final path of an existing file or folder (opened for its attributes only); empty when it
// cannot be opened.
std::wstring FinalPathOfName(const std::wstring& path);

// True when the file or folder itself is a reparse point by its attributes (a junction, a
// symbolic link, a mount point), without following it.
bool IsReparsePoint(const std::wstring& path);

// Why the open handle of `path` is no place to write or delete through: it is a reparse point,
// it has more than one hard link (when `singleLink`), or its final path is not its folder's final
// path followed by its own name (a link on the way). Empty when it is none of these.
std::wstring LinkedReason(HANDLE handle, const std::wstring& path, bool singleLink);

// The first place that is a link, checked from the folder `root` (ending with "\\") down: `root`
// itself when it is a reparse point, then every existing folder and file on the way to each of the
// relative names (a reparse point, a final path that is not root's final path followed by the
// relative name, or a file with more than one hard link). Returns its full path, and its reason in
// `why`; empty when there is none. Names that do not exist are not looked at (their folder is).
std::wstring FindLinkBelow(const std::wstring& root, const std::vector<std::wstring>& relativeNames,
                           std::wstring& why);

// The text of a refusal to write through a link, naming the place.
std::wstring LinkRefusalText(const std::wstring& path, const std::wstring& why);

// Opens the file `path` (CreateFileW's arguments; FILE_FLAG_OPEN_REPARSE_POINT is added) and
// refuses it when LinkedReason (single link) finds a reason: the handle is then closed,
// INVALID_HANDLE_VALUE is returned, the last error is ERROR_CANT_ACCESS_FILE and `why` says why.
// A file this call created is removed again when it is refused. Nothing is written through it.
HANDLE CreateFileNoLink(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                        std::wstring& why);

// The final path `path` has when no link lies on its way: its folder's final path followed by its
// own (long) name. Empty when its folder cannot be opened.
std::wstring ExpectedFinalPath(const std::wstring& path);

// Opens a file or folder for deletion with no sharing (nobody else can open it until it is
// closed), the link itself where it is one (FILE_FLAG_OPEN_REPARSE_POINT). INVALID_HANDLE_VALUE
// and the system's error when it cannot be opened.
HANDLE OpenForDeletion(const std::wstring& path);

// Deletes what the handle (from OpenForDeletion) names, through the handle: the read-only
// attribute cleared first (not for a link, nor a file with other hard links), then marked for
// deletion, which happens when the handle is closed. False with the system's error.
bool DeleteThroughHandle(HANDLE handle);

// Deletes the file or (empty) folder `path` through a handle, never by name, and only when it lies
// where it says: opened with DELETE access and no sharing (FILE_FLAG_OPEN_REPARSE_POINT, so that a
// link is deleted, not what it points to), its final path checked against expectedFinal (when not
// empty) or its folder's final path and its name. True when it is gone (or was never there); false
// with the reason in `why` otherwise (nothing deleted).
bool DeleteNoLink(const std::wstring& path, const std::wstring& expectedFinal, std::wstring& why);
