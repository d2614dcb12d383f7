/*
 * Tests UpdateReleaseInfo, which sets the Level element of the XML file ReleaseInfo in a given
 * folder. Each test writes the file into a TempFolder, calls the update, then checks the saved
 * bytes, the EError message, the time taken or the COM state of the thread. A success must keep
 * comments, attributes and other elements and always save the file. A failure must leave the file
 * byte for byte as it was and carry a message that starts with kPrefix.
 */
#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/portable/Error.h"
#include "install/steps/ReleaseInfo.h"

#include <objbase.h>

using namespace installtest;

namespace {

// Every failure on a present file starts with this text; most cases compare only this start and
// then require a cause after it.
const std::wstring kPrefix = L"Cannot get release information, error: ";
// The message of a file that is no XML document (docs/reliability.md quotes it).
const std::wstring kNoRoot = kPrefix + L"the file holds no XML element ROOT";

// The root name is a parameter so cases can give RELEASE or lower-case root and expect a failure;
// Document("ROOT", "<Level>x</Level>") gives the declaration line, then <ROOT kind="holter">, the
// inner text and </ROOT>, with CRLF after each line of the wrapper.
std::string Document(const std::string& root, const std::string& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + " kind=\"holter\">\r\n" + inside + "</" + root +
           ">\r\n";
}

}  // namespace

TEST(ReleaseInfo, WritesTheLevelAndKeepsTheRestOfTheDocument)
{
    struct Case {
        const char* name;
        std::string inside;
        std::wstring level;
        std::string expected;   // the Level element after the update (either form for an empty one)
    };
    // The last case shows that only the first Level is rewritten: the result holds the new first
    // Level followed directly by the untouched <Level>b</Level>.
    const Case cases[] = {
        {"a new level", "  <!-- kept -->\r\n  <Version>1</Version>\r\n  <Level>old</Level>\r\n  <Extra a=\"1\">x</Extra>\r\n",
         L"el_010523", "<Level>el_010523</Level>"},
        {"the same level is written again", "<Version> 1 </Version><Level>el_010523</Level><Extra a=\"1\">x</Extra>",
         L"el_010523", "<Level>el_010523</Level>"},
        {"an empty level empties the element", "<Version>1</Version><Level>old</Level><Extra a=\"1\">x</Extra>", L"",
         "<Level/>"},
        {"the first Version and Level count",
         "<Version>1</Version><Version>2</Version><Level>a</Level><Level>b</Level><Extra a=\"1\">x</Extra>",
         L"уровень", "<Level>уровень</Level><Level>b</Level>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{L"release"};
        const std::wstring file = folder.Path() + L"ReleaseInfo";
        WriteBytes(file, Document("ROOT", c.inside));
        // The file is saved in any case: an old time stamp must change.
        FILETIME old{0x10000000, 0x01D00000};
        // The file is back-dated through a handle that may write attributes only; if the update
        // skipped saving an unchanged level, as in the second case, CompareFileTime below would
        // return 0.
        HANDLE h = ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::SetFileTime(h, nullptr, nullptr, &old);
        ::CloseHandle(h);

        ASSERT_NO_THROW(UpdateReleaseInfo(folder.Path(), c.level));

        std::string saved = ReadBytes(file);
        if (c.expected == "<Level/>")
            EXPECT_TRUE(saved.find("<Level/>") != std::string::npos || saved.find("<Level></Level>") != std::string::npos)
                << saved;
        else
            EXPECT_NE(saved.find(c.expected), std::string::npos) << saved;
        // The attributed Extra element and the root's kind attribute must come through verbatim,
        // so the update edits the parsed document rather than writing a new one from Version and
        // Level.
        EXPECT_NE(saved.find("<Extra a=\"1\">x</Extra>"), std::string::npos) << saved;
        EXPECT_NE(saved.find("<ROOT kind=\"holter\">"), std::string::npos) << saved;
        if (c.inside.find("<!-- kept -->") != std::string::npos) {
            EXPECT_NE(saved.find("<!-- kept -->"), std::string::npos) << saved;
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
        EXPECT_NE(::CompareFileTime(&data.ftLastWriteTime, &old), 0) << "the file was saved";
    }
}

TEST(ReleaseInfo, FailuresLeaveTheFileAsItWasAndCarryTheirMessage)
{
    struct Case {
        const char* name;
        std::string content;
        std::wstring message;   // exact, or the start when exact is false
        bool exact;
    };
    // Only the first three messages are known exactly; a wrong or lower-case root name and a
    // missing Level fail with the prefix and some cause, so the root name is matched
    // case-sensitively.
    const Case cases[] = {
        {"version 2", Document("ROOT", "<Version>2</Version><Level>x</Level>"),
         kPrefix + L"unknown release file version", true},
        {"no version", Document("ROOT", "<Level>x</Level>"), kPrefix + L"unknown release file version", true},
        {"version not a number", Document("ROOT", "<Version>one</Version><Level>x</Level>"),
         kPrefix + L"'one' is not a valid integer value", true},
        {"root named otherwise", Document("RELEASE", "<Version>1</Version><Level>x</Level>"), kPrefix, false},
        {"root in lower case", Document("root", "<Version>1</Version><Level>x</Level>"), kPrefix, false},
        {"no level", Document("ROOT", "<Version>1</Version>"), kPrefix, false},
        {"not XML", "Version=1\r\nLevel=x\r\n", kNoRoot, true},
        {"empty file", "", kNoRoot, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{L"release"};
        const std::wstring file = folder.Path() + L"ReleaseInfo";
        WriteBytes(file, c.content);
        try {
            UpdateReleaseInfo(folder.Path(), L"el_010523");
            ADD_FAILURE() << "no error";
        } catch (const EError& e) {
            if (c.exact)
                EXPECT_EQ(e.Message(), c.message);
            else {
                EXPECT_EQ(e.Message().substr(0, c.message.size()), c.message);
                EXPECT_GT(e.Message().size(), c.message.size()) << "the cause follows the prefix";
            }
        }
        // Even the empty-file case must stay empty, so a failed update may not create, truncate or
        // rewrite the file.
        EXPECT_EQ(ReadBytes(file), c.content);
    }

    // A folder without ReleaseInfo fails with its own message, which does not start with kPrefix.
    TempFolder empty{L"release"};
    try {
        UpdateReleaseInfo(empty.Path(), L"el_010523");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), L"Release info file does not exist");
    }
}

// Damaged files as a medium may carry them: each fails with the prefixed message within 2 s,
// the file stays as it was, and no other file is read through it.
TEST(ReleaseInfo, DamagedFilesFailQuicklyAndAreLeftAsTheyWere)
{
    TempFolder folder{L"release"};
    const std::wstring secret = folder.Path() + L"secret.txt";
    WriteBytes(secret, "SECRET-TEXT-OF-THE-MACHINE");
    std::string secretUrl = "file:///";
    // The secret's path becomes a file URL by turning each backslash into a slash and narrowing
    // each wchar_t to char.
    for (wchar_t c : secret) secretUrl += c == L'\\' ? '/' : char(c);

    // 100000 opening tags of 3 bytes and 100000 closing tags of 4 bytes make 700000 bytes, under
    // the 1 MiB limit, so only a depth check can reject this case.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    // l0 is "lol" and each of l1 to l9 holds ten references to the one before, so l9 would expand
    // to 10^9 copies of "lol"; the expected message shows the file is rejected for having a
    // DOCTYPE at all, before any expansion.
    std::string laughs = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE ROOT [\r\n<!ENTITY l0 \"lol\">\r\n";
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string ten;
            for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">\r\n";
    laughs += "]>\r\n<ROOT><Version>1</Version><Level>&l9;</Level></ROOT>\r\n";
    const std::string external = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE ROOT [<!ENTITY s SYSTEM \"" + secretUrl +
                                 "\">]>\r\n<ROOT><Version>1</Version><Level>&s;</Level></ROOT>\r\n";

    struct Case {
        const char* name;
        std::string content;
        std::wstring message;   // the start of the message
    };
    const Case cases[] = {
        // Binary bytes with zeros in them (as a literal the text would end at the first).
        {"not XML", std::string("\x00\x01\xFF garbage \x00 <<<>>> &&&", 24), kNoRoot},
        {"empty", "", kNoRoot},
        {"50 MiB of text", std::string(50u << 20, 'x'), kPrefix + L"the file is larger than 1 MiB"},
        {"version 2", Document("ROOT", "<Version>2</Version><Level>x</Level>"), kPrefix + L"unknown release file version"},
        {"100 000 levels", "<ROOT><Version>1</Version><Level>x</Level>" + deep + "</ROOT>",
         kPrefix + L"elements are nested too deeply"},
        {"entity expansion", laughs, kPrefix + L"the file holds a document type declaration"},
        {"an external entity", external, kPrefix + L"the file holds a document type declaration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = folder.Path() + L"ReleaseInfo";
        WriteBytes(file, c.content);
        const ULONGLONG start = ::GetTickCount64();
        std::wstring message;
        try {
            UpdateReleaseInfo(folder.Path(), L"el_010523");
            ADD_FAILURE() << "no error";
        } catch (const EError& e) {
            message = e.Message();
        }
        const ULONGLONG took = ::GetTickCount64() - start;
        EXPECT_LT(took, 2000u) << "milliseconds";
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        // A file with no ROOT element must give exactly kNoRoot; the next check still passes for
        // it, since kNoRoot extends kPrefix.
        if (c.message == kNoRoot) EXPECT_EQ(message, kNoRoot);
        EXPECT_GT(message.size(), kPrefix.size()) << "the cause follows the prefix";
        EXPECT_TRUE(ReadBytes(file) == c.content) << "the file was changed";
        // The external entity points at the secret file, so its text must not reach the message.
        EXPECT_EQ(message.find(L"SECRET"), std::wstring::npos);
    }
}

TEST(ReleaseInfo, BalancesItsComInitialisation)
{
    TempFolder folder{L"release"};
    WriteBytes(folder.Path() + L"ReleaseInfo", Document("ROOT", "<Version>1</Version><Level>x</Level>"));
    // On a thread without COM: afterwards COM is not left initialised.
    UpdateReleaseInfo(folder.Path(), L"a");
    HRESULT first = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(first, S_OK);
    // On a thread with COM: its own initialisation stays, once.
    UpdateReleaseInfo(folder.Path(), L"b");
    // Even a failing call, here on a missing folder, must leave the test's own initialisation in
    // place, once: after one CoUninitialize a fresh CoInitializeEx must again return S_OK.
    EXPECT_THROW(UpdateReleaseInfo(folder.Path() + L"missing\\", L"c"), EError);
    ::CoUninitialize();
    HRESULT again = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(again, S_OK) << "every initialisation was balanced";
    ::CoUninitialize();
}
