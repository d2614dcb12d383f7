#pragma once
// What the undo journal and the next start share (install/guard/UndoJournal.h): the registry's
// pointer to the journal of the run under way, the undo folder's name and its removal, and the
// undo of a journal's records, all through the held tree.
#include "framework/AnchoredTree.h"
#include "install/portable/UndoRecords.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr const wchar_t* kUndoJournalName = L"journal";
inline constexpr const wchar_t* kUndoFolderPrefix = L"~HolterSetup-";
inline constexpr const wchar_t* kUndoFolderSuffix = L".undo";
// A journal larger than this is not read (a run writes a few hundred lines).
inline constexpr size_t kLargestJournal = 64u << 20;

// The pointer in the registry (HKEY_LOCAL_MACHINE, or the user's own where the run may not write
// there): the install folder, the undo folder's name in it and the run's id.
struct TUndoPointer {
    std::wstring InstallDir, Folder, RunId;
};
bool WriteUndoPointer(const TUndoPointer& pointer);
std::optional<TUndoPointer> ReadUndoPointer();
void RemoveUndoPointer();

// Removes a file through the tree, its read-only attribute cleared first.
bool RemoveHeldFile(TAnchoredTree& tree, const std::wstring& relative);
// Removes a folder the run made with everything in it, through the tree: a link inside is removed
// as a link, never followed. False where something stayed.
bool RemoveHeldTree(TAnchoredTree& tree, const std::wstring& relative);
// Copies the file `from` to the new file `to`, both of the tree, with its times and attributes,
// its data flushed to the disk.
bool CopyWithinTree(TAnchoredTree& tree, const std::wstring& from, const std::wstring& to);

// The count of places that came back or went.
struct TUndone {
    unsigned Restored = 0, Removed = 0, Failed = 0;
};
// Undoes the records in reverse order; the tree is anchored by the caller (INI files are
// rewritten through it).
TUndone UndoRecords(TAnchoredTree& tree, const std::wstring& folder, const std::vector<TUndoRecord>& records);
// Takes the undo folder away (the journal first: a folder without it is no journal any more).
void RemoveUndoFolder(TAnchoredTree& tree, const std::wstring& folder);
// The log's line of an undo.
std::wstring UndoneText(const TUndone& undone, bool rootMade);
// "~HolterSetup-<32 hexadecimal digits>.undo".
bool IsUndoFolderName(const std::wstring& name);
