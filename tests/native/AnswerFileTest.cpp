// Answer files: what is read, what is refused (with its line), and the command line winning.
#include <gtest/gtest.h>

#include "framework/portable/IniText.h"
#include "install/portable/AnswerFile.h"

namespace {

// ReadAnswerFile takes the file's bytes, so text written here as wide literals is encoded to UTF-8
// before it is read.
std::string Utf8(const std::wstring& text) { return EncodeUtf8(text); }

}  // namespace

// The folder holds Cyrillic letters and a blank and already ends with a backslash, so equality
// shows that both the encoding and the folder survive a write and a read unchanged.
TEST(AnswerFile, ReadsWhatItWrites)
{
    TAnswers answers;
    answers.Dir = L"D:\\Холтер Тест\\";
    answers.Type = 3;
    answers.Driver = false;
    answers.Runtime = 1;
    answers.CloseApplications = true;
    answers.AllowDowngrade = false;
    answers.ProgramTimeout = 45;
    const TAnswerRead read = ReadAnswerFile(AnswerFileBytes(answers));
    // The message is narrowed element by element only so that it can be shown if the read fails.
    ASSERT_TRUE(read.Ok) << std::string(read.Error.begin(), read.Error.end());
    EXPECT_EQ(read.Answers, answers);
}

TEST(AnswerFile, ReadsHandWrittenFiles)
{
    // Case, blanks, quotes, comments, LF ends, UTF-16 with its mark.
    const std::string text = Utf8(L"; written by hand\n\n  [setup]  \n dir = \"C:\\Program Files\\Holter\" \n"
                                  L"TYPE=2\ndriver=0\n;Runtime=1\n");
    // The section name is accepted in lower case and TYPE in upper case, and blanks around the
    // line and the quotes around the folder are dropped.
    TAnswerRead read = ReadAnswerFile(text);
    ASSERT_TRUE(read.Ok);
    // The folder was written without a trailing backslash; the reader adds one.
    EXPECT_EQ(read.Answers.Dir, L"C:\\Program Files\\Holter\\");
    EXPECT_EQ(read.Answers.Type, 2);
    EXPECT_EQ(read.Answers.Driver, false);
    // The Runtime line starts with a semicolon, so it is a comment and Runtime stays unset.
    EXPECT_FALSE(read.Answers.Runtime);
    const std::string utf16 = TextBom(TTextEncoding::Utf16LE) + EncodeUtf16(L"[Setup]\r\nType=4\r\n", false);
    read = ReadAnswerFile(utf16);
    ASSERT_TRUE(read.Ok);
    EXPECT_EQ(read.Answers.Type, 4);
}

TEST(AnswerFile, RefusesNamingTheLine)
{
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"", 1},                                            // no section
        {"; only a comment\r\n", 1},
        {"Type=2\r\n[Setup]\r\n", 1},                       // a key before the section
        {"[Setup]\r\nType=5\r\n", 2},
        {"[Setup]\r\nType=2\r\nDriver=yes\r\n", 3},
        {"[Setup]\r\n\r\nDir=Holter\r\n", 3},              // relative
        {"[Setup]\r\nDir=C:\\\r\n", 2},                    // a drive's root
        {"[Setup]\r\nType=2\r\ntype=3\r\n", 3},            // twice
        {"[Setup]\r\nColour=red\r\n", 2},
        {"[Setup]\r\nType 2\r\n", 2},
        {"[Setup]\r\n[Other]\r\n", 2},
        {"[Setup]\r\n[Setup]\r\n", 2},
        {"[Setup\r\n", 1},
        {"[Setup]\r\nProgramTimeout=0\r\n", 2},
        {"[Setup]\r\nProgramTimeout=86401\r\n", 2},
        {"[Setup]\r\nRuntime=2\r\n", 2},
        {"[Setup]\r\nDir=C:\\\xff\xfe\r\n", 2},             // no UTF-8
        {std::string("[Setup]\r\nType=2\0\r\n", 16), 2},     // a NUL
    };
    // Each refusal must name its line and give a message, and must leave Answers at their defaults
    // even when earlier lines were valid, as in the duplicate Type case.
    for (const auto& c : cases) {
        const TAnswerRead read = ReadAnswerFile(c.text);
        EXPECT_FALSE(read.Ok) << c.text;
        EXPECT_EQ(read.Line, c.line) << c.text;
        EXPECT_FALSE(read.Error.empty());
        EXPECT_EQ(read.Answers, TAnswers()) << "nothing half-read";
    }
    TAnswerRead read = ReadAnswerFile("[Setup]\r\nType=7\r\n");
    EXPECT_EQ(AnswerFileErrorText(L"C:\\a.inf", read).rfind(L"файл ответов C:\\a.inf, строка 2: ", 0), 0u);
}

TEST(AnswerFile, TheCommandLineWins)
{
    TAnswers file;
    file.Dir = L"D:\\FromFile\\";
    file.Type = 3;
    file.Driver = false;
    file.CloseApplications = true;
    file.ProgramTimeout = 30;
    file.Runtime = 1;
    TSetupOptions options = ParseSetupOptions({L"/VERYSILENT", L"/LOADINF=a.inf", L"/DIR=E:\\Given", L"/PROGRAMTIMEOUT=5"});
    ASSERT_TRUE(options.Error.empty());
    // No /TYPE is given, so a silent run is still missing its type here; the check has to run
    // after ApplyAnswers, which fills the type from the file.
    EXPECT_FALSE(MissingTypeError(options).empty()) << "the type is checked after the file";
    ApplyAnswers(options, file);
    EXPECT_TRUE(MissingTypeError(options).empty());
    // The folder comes from the command line, not from the file, and gains a trailing backslash;
    // the timeout of 5 from the command line also beats the file's 30.
    EXPECT_EQ(options.Dir, L"E:\\Given\\");
    EXPECT_EQ(options.Type, 3);
    EXPECT_TRUE(options.NoDriver);
    EXPECT_TRUE(options.CloseApplications);
    EXPECT_EQ(options.ProgramTimeout, 5);
    EXPECT_EQ(options.RuntimeSet, 1);
    // Without the file's answers the command line's stand.
    TSetupOptions typed = ParseSetupOptions({L"/SILENT", L"/TYPE=1", L"/NODRIVER"});
    // The file now asks for the driver, yet /TYPE=1 and /NODRIVER from the command line stand,
    // while the folder, absent from the command line, is taken from the file.
    file.Driver = true;
    ApplyAnswers(typed, file);
    EXPECT_EQ(typed.Type, 1);
    EXPECT_TRUE(typed.NoDriver);
    EXPECT_EQ(typed.Dir, L"D:\\FromFile\\");
}
