#pragma once
// An installation or update that is all or nothing until its point of no return.
//
// Before the run changes anything in the install folder it makes an undo folder there, which only
// Administrators, SYSTEM and the running account may open, and a journal in it, and names both in
// the registry (HKEY_LOCAL_MACHINE, or the user's own where the run may not write there). From then
// on every change the file functions of the run make in the held install folder (framework/
// AnchoredTree.h) is written to the journal, flushed to the disk, and only then made: a file the
// run makes; a folder it makes (what it holds needs no line of its own); a file it replaces or
// deletes, moved into the undo folder by a rename (the same volume: no copy); a file written in
// place or renamed away, copied there first; attributes changed; the keys the run writes into an
// existing INI file, with their old values (the clinic's other keys stay as they are, whoever
// changes them meanwhile).
//
// The point of no return is the start of the first program of the medium (the driver installer,
// the backup script): what a program does cannot be undone. Until then a failure, a stop or a kill
// is undone: in reverse order every kept file returns to its place (its bytes, times and
// attributes), every file and folder the run made goes, the INI keys get their old values, and the
// undo folder, the journal and the pointer go. After it the run goes on to its end as before; the
// journal then holds what finishes the records (the release level, the shortcut, the record and
// the entry), which the next start completes where the run was ended before them.
//
// Every step of an undo in the install folder goes through the held tree: nothing by name.
#include "framework/AnchoredTree.h"
#include "install/portable/UndoRecords.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

class TUndoJournal final : public TTreeChanges {
public:
    // Makes the undo folder and the journal in the tree's root, names them in the registry and
    // listens to the tree's changes. Null where that cannot be done: `failure` says why (the run
    // then changes nothing). `rootMade`: the install folder is the run's own.
    static std::unique_ptr<TUndoJournal> Begin(TAnchoredTree& tree, bool rootMade, std::wstring& failure);
    // No longer listens; the undo folder stays until Commit or Undo (or the next start).
    ~TUndoJournal() override;
    TUndoJournal(const TUndoJournal&) = delete;
    TUndoJournal& operator=(const TUndoJournal&) = delete;

    TChangeAnswer Before(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative) override;
    // A batch: one flush of the journal records every file of it, as made or as kept; a file
    // that is there is moved into the undo folder only when its write comes.
    void BeforeWrites(TAnchoredTree& tree, const std::vector<std::wstring>& relatives) override;
    // A kept file's rename into the undo folder is made durable before any folder of the tree is
    // flushed (which could make its place's new name durable first).
    void BeforeFlush(TAnchoredTree& tree) override;

    // Before the run writes `keys` (section, key) into the INI file `path` of the install folder:
    // their present values are written to the journal, and the file is not kept whole.
    void KeepIniKeys(const std::wstring& path, const std::vector<std::pair<std::wstring, std::wstring>>& keys);

    // The point of no return: from here nothing is undone; `completion` finishes the records
    // should the run be ended before them. False where the journal could not be written (the
    // run then stops before the program).
    bool Pass(const TUndoCompletion& completion);
    bool Passed() const { return FPassed; }

    // The run is over, done or failed after the point of no return: the kept files, the undo
    // folder and the pointer go.
    void Commit();
    // Undoes every change in reverse order; the lines say what was done (for the log).
    std::vector<std::wstring> Undo();

    // The undo folder's name in the install folder: "~HolterSetup-<32 hexadecimal digits>.undo".
    const std::wstring& FolderName() const { return FFolder; }

private:
    TUndoJournal() = default;
    bool Write(const TUndoRecord& record, bool flush = true);
    bool WriteAll(const std::vector<TUndoRecord>& records, bool flush = true);
    // The entries of the undo folder and of every folder the run changed made durable.
    void FlushChanges();
    // No longer told of the tree's changes; the journal file closed.
    void StopListening();
    bool Covered(const std::wstring& key) const;
    bool KeepByCopy(const std::wstring& relative, std::wstring& kept);
    // The parts of Before: a file of a batch kept when its write comes (nothing where the change
    // is not one that keeps it); a change that makes what is missing; one of a folder; one of a
    // file that is there.
    std::optional<TChangeAnswer> KeepPending(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative,
                                             const std::wstring& keptName);
    TChangeAnswer BeforeMaking(TTreeChange change, const std::wstring& relative, const std::wstring& key);
    TChangeAnswer BeforeFolderChange(TTreeChange change, const std::wstring& relative, const std::wstring& key,
                                     unsigned long attributes);
    TChangeAnswer BeforeFileChange(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative,
                                   const std::wstring& key, unsigned long attributes);

    TAnchoredTree* FTree = nullptr;
    std::wstring FFolder;
    std::wstring FRunId;
    bool FRootMade = false;
    bool FPassed = false;
    bool FFailed = false;
    bool FUndoDirty = false;       // a file was moved into the undo folder since its last flush
    void FlushUndoFolder();
    void* FJournal = nullptr;      // the journal file's handle
    unsigned FNextKept = 0;
    std::recursive_mutex FLock;
    std::set<std::wstring> FTouched;      // places kept or made (lower case)
    std::set<std::wstring> FMadeFolders;  // folders made (lower case)
    std::set<std::wstring> FAttributes;   // places whose attributes are kept
    std::set<std::wstring> FIniFiles;     // INI files whose keys are kept
    std::set<std::wstring> FChangedFolders;   // the folders of every change (lower case)
    std::map<std::wstring, std::wstring> FPendingKeeps;   // written as kept, not yet moved: key, kept name
    std::vector<TUndoRecord> FRecords;
    // After the point of no return the kept files go on a worker while the run goes on (the
    // room of large files takes long to free); the end waits for it.
    std::thread FSweeper;
    void JoinSweeper();
};

// What the next start does first: where the registry names the journal of a run that was ended
// (a kill, a power cut), that run is undone, or, where it had passed its point of no return, its
// records are completed; then the journal goes. A journal that is not the run's own (a folder
// other accounts may change, a link, another run's name) is not obeyed: its pointer goes and the
// line says so. The lines say what was done; none where there was nothing.
std::vector<std::wstring> FinishInterruptedRun();
