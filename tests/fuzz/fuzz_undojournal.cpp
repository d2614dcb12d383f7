// The undo journal (read at the next start from a folder only administrators may change, yet
// read as if anyone had written it): any bytes read as a journal.
//
// Input: the journal file's bytes.
//
// Properties:
// - every place a record names lies inside the install folder (a plain relative path: no drive,
//   no "..", no empty part), and a kept file's name is a number;
// - the journal written again from what was read reads back to the same records (reading is
//   stable), and a completion that was taken parses again;
// - a journal that was read whole ends with a line end (a cut last line is never taken).
#include "install/portable/UndoRecords.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto journal = ParseUndoJournal(text);
    if (!journal) return 0;
    FUZZ_CHECK(journal->Header.RunId.size() == 32);
    if (!journal->Cut) FUZZ_CHECK(!text.empty() && text.back() == '\n');
    std::string again = UndoHeaderLine(journal->Header);
    for (const TUndoRecord& record : journal->Records) {
        if (record.Kind == TUndoKind::Passed) {
            FUZZ_CHECK(ParseCompletion(record.Value).has_value());
        } else {
            FUZZ_CHECK(IsPlainRelativePlace(record.Place));
        }
        if (record.Kind == TUndoKind::FileMoved || record.Kind == TUndoKind::FileCopied) {
            FUZZ_CHECK(!record.Kept.empty());
            for (wchar_t c : record.Kept) FUZZ_CHECK(c >= L'0' && c <= L'9');
        }
        again += UndoRecordLine(record);
    }
    const auto reread = ParseUndoJournal(again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(!reread->Cut);
    FUZZ_CHECK(reread->Header.RunId == journal->Header.RunId);
    FUZZ_CHECK(reread->Header.RootMade == journal->Header.RootMade);
    FUZZ_CHECK(reread->Records.size() == journal->Records.size());
    for (size_t i = 0; i < journal->Records.size(); ++i) {
        FUZZ_CHECK(reread->Records[i].Kind == journal->Records[i].Kind);
        FUZZ_CHECK(reread->Records[i].Place == journal->Records[i].Place);
        FUZZ_CHECK(reread->Records[i].Kept == journal->Records[i].Kept);
        FUZZ_CHECK(reread->Records[i].Value == journal->Records[i].Value);
    }
    return 0;
}
