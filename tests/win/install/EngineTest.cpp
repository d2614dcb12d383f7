// The installation engine without a window: the brand's settings file, and the unattended side's
// answers, log file and exit codes for complete and early-ended runs.
#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "install/InstallEngine.h"
#include "install/UnattendedInstall.h"

using namespace installtest;

namespace {

const wchar_t* const kRuntime[] = {L"aliases.conf", L"firebird.conf", L"fbclient.Dll", L"ib_util.Dll",
                                   L"icudt30.Dll",  L"icuin30.Dll",   L"icuuc30.Dll",  L"msvcp80.Dll",
                                   L"msvcr80.Dll",  L"firebird.msg",  L"gbak.exe",     L"gds32.dll"};

void MakeMedium(const std::wstring& src)
{
    WriteBytes(src + L"DTAfb\\Q12.FDB", "template database");
    for (const wchar_t* f : kRuntime) WriteBytes(src + L"Firebird\\" + f, "runtime");
    for (const wchar_t* f : {L"fbintl.conf", L"fbintl.dll"}) WriteBytes(src + L"Firebird\\intl\\" + f, "intl");
    for (const wchar_t* f : {L"fbudf.dll", L"ib_udf.dll", L"fbudf.sql", L"ib_udf.sql", L"ib_udf2.sql"})
        WriteBytes(src + L"Firebird\\udf\\" + f, "udf");
    for (const wchar_t* f : {L"Varsel.Dll", L"Tekmo.Dll", L"Orvant.Dll", L"Quelby.Dll"}) WriteBytes(src + L"UDF\\" + f, "lib");
    WriteBytes(src + L"backup\\rel_010523\\Install.cmd", "@echo off\r\necho ran> \"%~dp0Install.ran\"\r\n");
    WriteBytes(src + L"Updater\\ReleaseInfo",
               "<?xml version=\"1.0\"?>\r\n<ROOT><Version>1</Version><Level>initial</Level></ROOT>\r\n");
    WriteBytes(src + L"Updater\\Updater.exe.cfg", "[updater]\r\n");
}

std::vector<std::string> LogFileLines(const std::wstring& path)
{
    std::string text = ReadBytes(path);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> lines;
    size_t at = 3;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        lines.push_back(line.size() > 20 ? line.substr(20) : line);   // without "YYYY-MM-DD HH:MM:SS "
        at = end + 2;
    }
    return lines;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { MakeMedium(Medium); }
    TInstallContext Context(const std::wstring& dir)
    {
        TInstallContext ctx;
        ctx.InstallDir = dir;
        ctx.SourceDir = Medium;
        return ctx;
    }
    TInstallOptions Options(bool brand = false)
    {
        TInstallOptions o;
        o.RecorderType = 3;
        o.InstallDriver = false;
        o.Brand = brand;
        o.ProductName = L"Проба движка";
        o.ProductDescription = L"Комплекс";
        o.MainProgram = L"Holter.exe";
        return o;
    }
    ComInit Com;   // the desktop link is a COM object
    TempFolder Root{L"engine"};
    std::wstring Medium = Root.Path() + L"medium\\";
};

}  // namespace

// The brand writes "btooth.ini" with Disk=I in section Common, keeping what the file had; other
// names write none.
TEST_F(Engine, TheBrandWritesItsSettingsFileKeepingItsOtherLines)
{
    for (bool brand : {true, false}) {
        SCOPED_TRACE(brand);
        const std::wstring dir = Root.Path() + (brand ? L"brand\\" : L"plain\\");
        WriteBytes(dir + L"btooth.ini", "; the clinic's port\r\n[Port]\r\nCom=3\r\n");
        TRunLogFile log(L"", nullptr);
        EXPECT_EQ(RunUnattended(Context(dir), Options(brand), log, nullptr), ecComplete);
        EXPECT_EQ(ReadBytes(dir + L"btooth.ini"), brand ? "; the clinic's port\r\n[Port]\r\nCom=3\r\n\r\n[Common]\r\nDisk=I\r\n"
                                                        : "; the clinic's port\r\n[Port]\r\nCom=3\r\n");
        EXPECT_EQ(ReadBytes(dir + L"regtype.dta"), "\x03");
    }
}

// Each way a run can end gives its exit code, and the log file says what happened in the words
// the window would have shown, ending with the result.
TEST_F(Engine, UnattendedRunsEndWithTheirExitCodesAndSayWhy)
{
    struct Case {
        const char* name;
        std::wstring dir;
        const wchar_t* removed;   // from the medium, for this case only
        int code;
        std::string lastError;
    };
    const std::wstring ok = Root.Path() + L"Холтер ok\\";
    const Case cases[] = {
        {"complete", ok, nullptr, ecComplete, ""},
        {"folder", Root.Path() + L"нет\\такой\\Holter\\", nullptr, ecFolder, "Ошибка при создании каталога!"},
        {"runtime", Root.Path() + L"h3\\", L"Firebird\\gds32.dll", ecDeploy, "Ошибка: Cannot open file \""},
        {"backup", Root.Path() + L"h4\\", L"backup\\rel_010523\\Install.cmd", ecBackup, "Ошибка: не смог создать процесс: "},
        {"release", Root.Path() + L"h5\\", L"Updater\\ReleaseInfo", ecBackup, "Ошибка: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring hidden = Root.Path() + L"hidden";
        if (c.removed) {
            ASSERT_TRUE(::MoveFileW((Medium + c.removed).c_str(), hidden.c_str()));
        }
        const std::wstring logPath = Root.Path() + L"run.log";
        int code = -1;
        {
            TRunLogFile log(logPath, nullptr);
            ASSERT_TRUE(log.IsOpen());
            code = RunUnattended(Context(c.dir), Options(), log, nullptr);
        }
        if (c.removed) {
            ASSERT_TRUE(::MoveFileW(hidden.c_str(), (Medium + c.removed).c_str()));
        }
        EXPECT_EQ(code, c.code);
        const std::vector<std::string> lines = LogFileLines(logPath);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), (c.code == 0 ? std::string("Результат: установка завершена")
                                             : std::string("Результат: установка не завершена")) +
                                    "; код завершения " + std::to_string(c.code));
        if (c.code == 0) {
            EXPECT_EQ(lines[1], "Создание настроечных файлов....Завершено");
            EXPECT_TRUE(Exists(c.dir + L"backup\\rel_010523\\Install.ran"));
        } else {
            EXPECT_EQ(lines[lines.size() - 2].rfind(c.lastError, 0), 0u) << lines[lines.size() - 2];
        }
    }
}
