// The undo journal's lines: what is written reads back the same; a line cut by a power cut, or
// one that names a place outside the install folder, ends the reading there.
#include <gtest/gtest.h>

#include "install/portable/UndoRecords.h"

namespace {

// A run id of 32 lowercase hexadecimal characters; the header cases below show that a shorter or
// uppercase id is refused.
const std::wstring kRun = L"0123456789abcdef0123456789abcdef";

// Builds journal text the way a writer would: the header line carrying rootMade, then one line per
// record in the given order.
std::string JournalOf(const std::vector<TUndoRecord>& records, bool rootMade = false)
{
    std::string text = UndoHeaderLine({kRun, rootMade});
    for (const TUndoRecord& record : records) text += UndoRecordLine(record);
    return text;
}

// Compares the four fields a record line carries, which are what the round trip must keep.
bool Same(const TUndoRecord& a, const TUndoRecord& b)
{
    return a.Kind == b.Kind && a.Kept == b.Kept && a.Value == b.Value && a.Place == b.Place;
}

}  // namespace

TEST(UndoRecords, ReadsBackEveryKind)
{
    // The display name holds quotes and non-ASCII letters, so CompletionValue's encoding must
    // survive being placed inside a record line.
    TUndoCompletion completion{L"rel_010523", L"D:\\", 1, L"Holter.exe", L"Комплекс \"Торвейн\"", L"Торвейн"};
    // One record of each kind, with spaces, backslashes and non-ASCII letters in places and tabs
    // inside an IniKey value; the Passed record carries the encoded completion as its value.
    const std::vector<TUndoRecord> records = {
        {TUndoKind::FolderMade, L"", L"", L"backup\\rel_010523"},
        {TUndoKind::FileMade, L"", L"", L"Настройки пациента\\новый файл.ini"},
        {TUndoKind::FileMoved, L"1", L"", L"icudt30.Dll"},
        {TUndoKind::FileCopied, L"22", L"", L"ReleaseInfo"},
        {TUndoKind::Attributes, L"", L"21", L"Updater.exe.cfg"},
        {TUndoKind::FolderRemoved, L"", L"", L"intl"},
        {TUndoKind::IniKey, L"", L"options\tFilterType\t1\t3 = x", L"Settings\\holter.ini"},
        {TUndoKind::IniKey, L"", L"options\tHardwareType\t0", L"Settings\\holter.ini"},
        {TUndoKind::Passed, L"", CompletionValue(completion), L""},
    };
    // rootMade is true so that the header's flag is checked in the round trip as well.
    const auto journal = ParseUndoJournal(JournalOf(records, true));
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->Header.RunId, kRun);
    EXPECT_TRUE(journal->Header.RootMade);
    EXPECT_FALSE(journal->Cut);
    ASSERT_EQ(journal->Records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_TRUE(Same(journal->Records[i], records[i])) << i;
    // The last record's value is decoded again, to show the completion comes back whole from
    // inside a journal.
    const auto back = ParseCompletion(journal->Records.back().Value);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ReleaseLevel, L"rel_010523");
    EXPECT_EQ(back->RuntimeSet, 1);
    EXPECT_EQ(back->DisplayName, L"Комплекс \"Торвейн\"");
}

TEST(UndoRecords, ACutLastLineIsLeftOut)
{
    // Two whole lines; only the second is cut below.
    std::string text = JournalOf({{TUndoKind::FileMade, L"", L"", L"a.dll"}, {TUndoKind::FileMoved, L"2", L"", L"b.dll"}});
    // Every cut inside the last line: the records before it stay, the cut one is not there.
    const size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
    // lastStart is the first byte of the last line, since rfind starts at size-2 to skip that
    // line's own newline. Cuts run from one byte into the line up to just before its newline, so
    // every prefix ends in a partial line; a cut at lastStart itself would be a clean end.
    for (size_t cut = lastStart + 1; cut < text.size(); ++cut) {
        const auto journal = ParseUndoJournal(text.substr(0, cut));
        ASSERT_TRUE(journal.has_value()) << cut;
        EXPECT_TRUE(journal->Cut) << cut;
        ASSERT_EQ(journal->Records.size(), 1u) << cut;
        EXPECT_EQ(journal->Records[0].Place, L"a.dll");
    }
}

TEST(UndoRecords, PlacesOutsideTheFolderEndTheReading)
{
    // Each fails IsPlainRelativePlace: climbing out, drive or UNC roots, doubled, leading or
    // trailing separators, "." steps, forward slashes, colons, control characters, wildcards and
    // the empty name.
    const wchar_t* const bad[] = {
        L"..\\Windows\\system32\\x.dll", L"C:\\Windows\\x.dll", L"\\\\server\\share\\x", L"a\\\\b", L"a\\..\\..\\b",
        L".\\a", L"a/../b", L"a\\", L"\\a", L"x:y", L"a\x01" L"b", L"a?", L"",
    };
    for (const wchar_t* place : bad) {
        EXPECT_FALSE(IsPlainRelativePlace(place)) << place;
        // The bad place sits between two good records, so the check shows the record after it is
        // not taken either.
        std::string line = UndoHeaderLine({kRun, false}) + UndoRecordLine({TUndoKind::FileMade, L"", L"", L"good.dll"}) +
                           UndoRecordLine({TUndoKind::FileMoved, L"3", L"", place}) +
                           UndoRecordLine({TUndoKind::FileMade, L"", L"", L"after.dll"});
        const auto journal = ParseUndoJournal(line);
        ASSERT_TRUE(journal.has_value());
        EXPECT_TRUE(journal->Cut) << place;
        ASSERT_EQ(journal->Records.size(), 1u) << place;
    }
    EXPECT_TRUE(IsPlainRelativePlace(L"backup\\rel_010523\\Install.cmd"));
    // A name that merely begins with dots is not a ".." step and stays allowed.
    EXPECT_TRUE(IsPlainRelativePlace(L"..data"));
}

TEST(UndoRecords, OnlyAJournalsHeaderIsTaken)
{
    // Refused headers: empty, blank, short id, uppercase id, a flag other than 0 or 1, another
    // version, and a header without its newline. Unlike a bad record, these make the whole parse
    // empty.
    const char* const bad[] = {
        "",
        "\n",
        "HolterSetup-undo-1\t0123\t0\n",
        "HolterSetup-undo-1\t0123456789ABCDEF0123456789ABCDEF\t0\n",
        "HolterSetup-undo-1\t0123456789abcdef0123456789abcdef\t2\n",
        "HolterSetup-undo-2\t0123456789abcdef0123456789abcdef\t0\n",
        "HolterSetup-undo-1\t0123456789abcdef0123456789abcdef\t0",   // cut
    };
    for (const char* text : bad) EXPECT_FALSE(ParseUndoJournal(text).has_value()) << text;
    // Kept names are numbers; an unknown kind ends the reading.
    const std::string header = UndoHeaderLine({kRun, false});
    for (const char* line : {"K\t..\\x\ta.dll\n", "K\t\ta.dll\n", "Z\ta.dll\n", "A\tzz\ta.dll\n", "I\ts\tk\t2\ta.ini\n"}) {
        const auto journal = ParseUndoJournal(header + line);
        ASSERT_TRUE(journal.has_value()) << line;
        EXPECT_TRUE(journal->Cut) << line;
        // A bad first record leaves a journal that has no records and is marked as cut.
        EXPECT_TRUE(journal->Records.empty()) << line;
    }
}
