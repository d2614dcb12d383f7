#pragma once
// The lines of the undo journal: what a run changed in its install folder, written before each
// change, read back to undo the run or to finish its records. One record per line, UTF-8, fields
// separated by a tab (a character no Windows file name holds); the name of the place comes last.
// A last line without its line end was cut by a power cut while it was written: the change it
// announced was not made, and the line is left out.
#include <optional>
#include <string>
#include <vector>

enum class TUndoKind : char {
    FolderMade = 'F',    // a folder the run made: it goes with everything in it
    FileMade = 'M',      // a file the run made: it goes
    FileMoved = 'K',     // the file was moved into the undo folder under Kept: it comes back
    FileCopied = 'C',    // a copy of the file is in the undo folder under Kept: it comes back
    Attributes = 'A',    // the file's attributes were Value (hexadecimal): they come back
    FolderRemoved = 'D', // an empty folder the run removed: it is made again
    IniKey = 'I',        // a key of the INI file: Value is "section\tkey\t1\told value" or "section\tkey\t0"
    Passed = 'P',        // the point of no return: Value holds what finishes the records
};

struct TUndoRecord {
    TUndoKind Kind = TUndoKind::FileMade;
    std::wstring Kept;   // the name in the undo folder (K, C)
    std::wstring Value;  // A, I, P
    std::wstring Place;  // relative to the install folder; empty for P
};

struct TUndoHeader {
    std::wstring RunId;     // 32 hexadecimal digits, the same as the run's pointer names
    bool RootMade = false;  // the run made the install folder itself
};

// The journal's first line and one record's line, each ending with "\n", as UTF-8.
std::string UndoHeaderLine(const TUndoHeader& header);
std::string UndoRecordLine(const TUndoRecord& record);

// The journal read back: nullopt when its first line is not a journal's header; records that
// cannot be read (an unknown kind, a place that is not a plain relative path: empty parts, ".",
// "..", a drive, a colon, a control character) end the reading there, as a cut line does.
struct TUndoJournalText {
    TUndoHeader Header;
    std::vector<TUndoRecord> Records;
    bool Cut = false;   // a line was left out (cut or unreadable)
};
std::optional<TUndoJournalText> ParseUndoJournal(const std::string& text);

// The fields of a line (or of a record's value) between its tabs.
std::vector<std::wstring> SplitUndoFields(const std::wstring& text);

// A relative place as the journal accepts it (see above).
bool IsPlainRelativePlace(const std::wstring& place);

// What finishes the records of a run that passed its point of no return.
struct TUndoCompletion {
    std::wstring ReleaseLevel;   // the backup subfolder the run chose (its name): the release it installs
    std::wstring SourceDir;
    int RuntimeSet = 0;
    std::wstring MainProgram;
    std::wstring DisplayName;
    std::wstring ProductName;
};
std::wstring CompletionValue(const TUndoCompletion& completion);
std::optional<TUndoCompletion> ParseCompletion(const std::wstring& value);
