/*
 * Tests the diagnostic log with the program folder pointed at a scratch folder and the event-log
 * writer replaced by a recorder, so each test sees both the file written and the event messages
 * sent. Each entry is a time stamp, ": " and the message; the newest entry goes on the first line
 * and the file ends at a thousand lines. A log can also copy messages to an additional file, and
 * the flag of AddMessage keeps a message out of the main file. The tests cover the stamp layout,
 * the line limit, the additional file, moving the main file, kept encodings, hex dumps, write
 * failures, two threads writing at once and a file that cannot be read at start.
 */
#include <gtest/gtest.h>

#include "CommonTestSupport.h"
#include "common/SharedVariables.h"
#include "common/DiagnosticLog.h"
#include "framework/IniFile.h"
#include "framework/portable/Error.h"
#include "common/TestSeams.h"

#include <mutex>
#include <thread>

namespace {

class MyLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The log finds its file through the program folder, so this is set before any
        // TDiagnosticLog is built in a test body.
        SetProgramFolder(Dir.Path());
        // The recorder takes a lock because the concurrency test calls it from two threads at
        // once.
        SetEventWriter([this](const std::wstring& m) {
            std::lock_guard<std::mutex> g(EventsLock);
            Events.push_back(m);
        });
    }
    void TearDown() override
    {
        // The writer's lambda captures this fixture, so it is cleared before the fixture goes
        // away.
        SetEventWriter(nullptr);
        SetProgramFolder(L"");
    }
    // The default main file name, which a new log reports from LogFileName.
    std::wstring Main() const { return Dir.Path() + L"TestHolter.log"; }
    static void WriteNumberedLines(const std::wstring& path, int count)
    {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
        WriteBytes(path, text);
    }
    // The message part of an entry (after the 19-character time stamp and ": ").
    static std::string MessageOf(const std::string& line) { return line.size() > 21 ? line.substr(21) : ""; }

    TScratchFolder Dir;
    std::mutex EventsLock;
    std::vector<std::wstring> Events;
};

} // namespace

TEST_F(MyLogTest, FirstMessageCreatesTheFileWithOneDatedLine)
{
    TDiagnosticLog log;
    EXPECT_EQ(log.LogFileName(), Main());
    EXPECT_EQ(log.LogType, 0);
    log.AddMessage(L"hello");
    std::vector<std::string> lines = AnsiLines(Main());
    ASSERT_EQ(lines.size(), 1u);
    const std::string& l = lines[0];
    // 26 characters: the 19-character stamp plus the 7 of ": hello".
    ASSERT_EQ(l.size(), 26u);
    // DD?MM?YYYY HH?NN?SS with the user's separators (Russian: 09.12.2026 17:58:01).
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18}) EXPECT_TRUE(isdigit(l[i])) << l;
    EXPECT_EQ(l[2], l[5]);
    EXPECT_EQ(l[13], l[16]);
    EXPECT_EQ(l[10], ' ');
    EXPECT_EQ(l.substr(19), ": hello");
    // The first six characters (day, separator, month) match a stamp taken now, so the entry
    // carries today's date in LogTimeStampNow's layout.
    EXPECT_EQ(Ansi(LogTimeStampNow().substr(0, 6)), l.substr(0, 6));
    if (::GetUserDefaultLCID() == 0x419) {
        EXPECT_EQ(l[2], '.');
        EXPECT_EQ(l[13], ':');
    }
    // The file starts with the stamp's own first two bytes, so nothing precedes the first entry.
    EXPECT_EQ(ReadBytes(Main()).substr(0, 2), l.substr(0, 2)) << "a new file has no byte-order mark";
    // The event gets the bare message, without the stamp.
    EXPECT_EQ(Events, (std::vector<std::wstring>{L"hello"}));
}

TEST_F(MyLogTest, LimitOfAThousandLines)
{
    struct Case {
        int before;
        size_t afterLoad;
    };
    // A full file of 1000 lines and an overfull one of 1500 both end at 1000 lines after one new
    // entry.
    for (Case c : {Case{1000, 1000}, Case{1500, 1000}}) {
        SCOPED_TRACE(c.before);
        WriteNumberedLines(Main(), c.before);
        TDiagnosticLog log;
        log.AddMessage(L"only event", true); // no file touched: the loaded lines stay as they are
        EXPECT_EQ(AnsiLines(Main()).size(), size_t(c.before));
        log.AddMessage(L"newest");
        std::vector<std::string> lines = AnsiLines(Main());
        ASSERT_EQ(lines.size(), c.afterLoad);
        EXPECT_EQ(MessageOf(lines[0]), "newest");
        EXPECT_EQ(lines[1], "line 1");
        EXPECT_EQ(lines.back(), "line 999");
    }
}

TEST_F(MyLogTest, OnlyAddLogfileWithoutAdditionalFileWritesOnlyTheEvent)
{
    TDiagnosticLog log;
    log.AddMessage(L"event only", true);
    // The flag keeps the message out of the main file, and with no additional file set none is
    // created.
    EXPECT_FALSE(FileExists(Main()));
    EXPECT_EQ(Events, (std::vector<std::wstring>{L"event only"}));
}

TEST_F(MyLogTest, AdditionalFileGetsEveryMessage)
{
    const std::wstring add = Dir.Path() + L"add.log";
    WriteBytes(add, "previous\r\n");
    TDiagnosticLog log;
    log.SetAddLogFileName(add);
    log.AddMessage(L"both");
    // The true flag sends this message to the additional file and the event log but not to the
    // main file.
    log.AddMessage(L"additional only", true);
    std::vector<std::string> mainLines = AnsiLines(Main());
    ASSERT_EQ(mainLines.size(), 1u);
    EXPECT_EQ(MessageOf(mainLines[0]), "both");
    std::vector<std::string> addLines = AnsiLines(add);
    // The additional file holds newest first: the flagged message, then "both", then its earlier
    // line, which is kept.
    ASSERT_EQ(addLines.size(), 3u);
    EXPECT_EQ(MessageOf(addLines[0]), "additional only");
    EXPECT_EQ(MessageOf(addLines[1]), "both");
    EXPECT_EQ(addLines[2], "previous");

    log.SetAddLogFileName(L""); // switched off
    log.AddMessage(L"main again");
    // With the empty name the additional file is no longer written, while the main file gets its
    // second line.
    EXPECT_EQ(AnsiLines(add).size(), 3u);
    EXPECT_EQ(AnsiLines(Main()).size(), 2u);
}

TEST_F(MyLogTest, SetLogFileNameMovesTheMainFile)
{
    const std::wstring other = Dir.Path() + L"other.log";
    WriteBytes(other, "a\r\nb\r\n");
    TDiagnosticLog log;
    // The new name takes effect before the first write, so the default file is never created and
    // the two lines of other.log stay below the new entry.
    log.SetLogFileName(other);
    log.AddMessage(L"moved");
    EXPECT_FALSE(FileExists(Main()));
    std::vector<std::string> lines = AnsiLines(other);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(MessageOf(lines[0]), "moved");
}

TEST_F(MyLogTest, AFileKeepsItsEncoding)
{
    const std::wstring text = L"старая строка";
    // The FF FE byte-order mark followed by little-endian UTF-16 text.
    std::string utf16 = "\xFF\xFE" + EncodeUtf16(text + L"\r\n", false);
    WriteBytes(Main(), utf16);
    TDiagnosticLog log;
    log.AddMessage(L"новая");
    std::wstring read;
    TTextEncoding enc;
    ASSERT_TRUE(LoadEncodedTextFile(Main(), read, enc));
    // The entry was added in the file's existing UTF-16 encoding.
    EXPECT_EQ(enc, TTextEncoding::Utf16LE);
    std::vector<std::wstring> lines = SplitTextLines(read);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(19), L": новая");
    EXPECT_EQ(lines[1], text);

    // A UTF-8 file with its byte-order mark, used next as the additional file.
    std::string utf8 = "\xEF\xBB\xBF" + EncodeUtf8(L"line\r\n");
    const std::wstring add = Dir.Path() + L"add.log";
    WriteBytes(add, utf8);
    log.SetAddLogFileName(add);
    log.AddMessage(L"x", true);
    ASSERT_TRUE(LoadEncodedTextFile(add, read, enc));
    EXPECT_EQ(enc, TTextEncoding::Utf8);
    // The additional file keeps UTF-8 and gains one line.
    EXPECT_EQ(SplitTextLines(read).size(), 2u);
}

TEST_F(MyLogTest, ByteArrayIsLoggedAsHex)
{
    auto block = std::make_unique<TByteArray>();
    block->fill(0);
    (*block)[1] = 31;
    (*block)[2] = 160;
    TDiagnosticLog log;
    // Each byte becomes two upper-case hex digits and a space after the prefix, as "00 1F A0 " for
    // the first three bytes.
    log.AddByteArray(L"BA:", *block);
    ASSERT_EQ(Events.size(), 1u);
    // The expected 98307 characters are the 3-character prefix plus 98304, three for each byte of
    // the block.
    EXPECT_EQ(Events[0].size(), 98307u);
    EXPECT_EQ(Events[0].substr(0, 12), L"BA:00 1F A0 ");
    std::vector<std::string> lines = AnsiLines(Main());
    ASSERT_EQ(lines.size(), 1u);
    // The file entry carries the same full text on one line.
    EXPECT_EQ(MessageOf(lines[0]).size(), 98307u);
}

TEST_F(MyLogTest, WriteFailureReachesTheCallerAndSkipsTheEvent)
{
    TDiagnosticLog log;
    // The folder "missing" does not exist, so the file cannot be created.
    log.SetLogFileName(Dir.Path() + L"missing\\x.log");
    // The create error reaches the caller and no event is recorded for the lost message.
    EXPECT_THROW(log.AddMessage(L"lost"), EFCreateError);
    EXPECT_TRUE(Events.empty());
    // The lock was released: the next message on a good file goes through.
    log.SetLogFileName(Main());
    log.AddMessage(L"after");
    EXPECT_EQ(AnsiLines(Main()).size(), 1u);
}

TEST_F(MyLogTest, ConcurrentMessagesGiveCompleteLinesInBothFiles)
{
    const std::wstring add = Dir.Path() + L"add.log";
    TDiagnosticLog log;
    log.SetAddLogFileName(add);
    // Each message is its tag, "-", its index and 50 tag characters, so a line mixed from two
    // messages fails the exact comparison below.
    constexpr int kPerThread = 40;
    auto writer = [&log](char tag) {
        for (int i = 0; i < kPerThread; ++i)
            log.AddMessage(std::wstring(1, wchar_t(tag)) + L"-" + std::to_wstring(i) + std::wstring(50, wchar_t(tag)));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    for (const std::wstring& path : {Main(), add}) {
        std::vector<std::string> lines = AnsiLines(path);
        ASSERT_EQ(lines.size(), size_t(2 * kPerThread));
        // Entries are newest first, so each thread's indices appear counting down from 39 to 0.
        int nextA = kPerThread - 1, nextB = kPerThread - 1; // newest first
        for (const std::string& l : lines) {
            std::string m = MessageOf(l);
            char tag = m[0];
            ASSERT_TRUE(tag == 'a' || tag == 'b') << l;
            int& next = tag == 'a' ? nextA : nextB;
            EXPECT_EQ(m, std::string(1, tag) + "-" + std::to_string(next) + std::string(50, tag));
            --next;
        }
    }
    // Both files got the messages in the same order: the order in which the lock was taken.
    std::vector<std::string> m1 = AnsiLines(Main()), m2 = AnsiLines(add);
    for (size_t i = 0; i < m1.size(); ++i) EXPECT_EQ(MessageOf(m1[i]), MessageOf(m2[i]));
    // Every message also reached the event recorder once.
    EXPECT_EQ(Events.size(), size_t(2 * kPerThread));
}

TEST_F(MyLogTest, RealEventLogEntryIsWrittenOrIgnored)
{
    // With no writer set the real event log is used; the call must not throw either way and the
    // file line is still written.
    SetEventWriter(nullptr);
    TDiagnosticLog log;
    EXPECT_NO_THROW(log.AddMessage(L"TH_Common_VAR_INIT"));
    EXPECT_EQ(AnsiLines(Main()).size(), 1u);
}

// A log that exists but cannot be read when the program starts is left as it is: the messages
// still reach the event log, and the file is not replaced by them.
TEST_F(MyLogTest, ALogThatCannotBeReadIsNotOverwritten)
{
    WriteBytes(Main(), "01/01/2026 10:00:00: the clinic's earlier line\r\n");
    // The handle asks for write access and shares only writing, so while it is held the file
    // cannot be opened for reading.
    HANDLE holder = ::CreateFileW(Main().c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Built while the file is held, the log cannot load its lines.
    TDiagnosticLog log;
    ::CloseHandle(holder);
    // The holder is already closed, so the file could now be opened; the message still reaches
    // only the event log.
    log.AddMessage(L"after the start", false);
    EXPECT_EQ(ReadBytes(Main()), "01/01/2026 10:00:00: the clinic's earlier line\r\n");
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back(), L"after the start");
}
