/*
 * Tests InitializeSharedUnits, which reads Settings\holter.ini below the program folder into
 * CommonSettings and other shared globals, picks the interface language, loads reference texts
 * from the language file when the language is English, sets the process-wide number format and
 * adds a start line to the diagnostic log. The fixture points the program folder at a scratch
 * folder and records event-log entries. TearDown calls FinalizeSharedUnits and resets the number
 * format, so each test starts from defaults; a test that starts the units more than once finalizes
 * between starts. The last tests show that a program folder or log that cannot be written does not
 * stop the start.
 */
#include <gtest/gtest.h>

#include "CommonTestSupport.h"
#include "common/SharedUnits.h"
#include "common/ReferenceLists.h"
#include "common/LanguageTexts.h"
#include "common/SharedVariables.h"
#include "common/DiagnosticLog.h"
#include "framework/portable/Error.h"
#include "framework/portable/NumberFormat.h"
#include "common/TestSeams.h"

#include <mutex>

namespace {

// Runs the start-up of the shared units with a scratch folder as the program's folder and
// records the event-log entries instead of writing them.
class SharedUnitsTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(Dir.Path());
        SetEventWriter([this](const std::wstring& m) {
            std::lock_guard<std::mutex> g(EventsLock);
            Events.push_back(m);
        });
        ::CreateDirectoryW((Dir.Path() + L"Settings").c_str(), nullptr);
    }
    void TearDown() override
    {
        FinalizeSharedUnits();
        SetEventWriter(nullptr);
        SetProgramFolder(L"");
        // InitializeSharedUnits changes the process-wide number format, so it is reset for later
        // tests.
        FormatSettings() = TFormatSettings{};
    }
    // Settings and language files are written in the ANSI code page.
    void WriteSettings(const std::wstring& text) { WriteBytes(Dir.Path() + L"Settings\\holter.ini", Ansi(text)); }
    void WriteLanguage(const std::wstring& text) { WriteBytes(Dir.Path() + L"Settings\\EngView.lng", Ansi(text)); }

    TScratchFolder Dir;
    std::mutex EventsLock;
    std::vector<std::wstring> Events;
};

} // namespace

TEST_F(SharedUnitsTest, NoSettingsFileGivesDefaultsAndRussian)
{
    ::RemoveDirectoryW((Dir.Path() + L"Settings").c_str());
    InitializeSharedUnits();
    const TSettings& s = CommonSettings;
    EXPECT_TRUE(s.doformshow);
    EXPECT_TRUE(s.NurseMode);
    EXPECT_TRUE(s.DoctorMode);
    EXPECT_EQ(s.HardwareType, 1);
    EXPECT_EQ(s.ChannelGain, 1.0);
    EXPECT_EQ(s.ChannelGain12, 1.0);
    EXPECT_EQ(s.LanguageSetting, L"");
    for (bool b : {s.DebugPrint, s.DebugMy, s.PoverkaView, s.HviewDebug, s.GroupProcess, s.EnabledScrining,
                   s.ECGAtRestWork, s.OnlyDecode, s.SaveSwap, s.MinmVEnabled, s.CorrectProbeli, s.forMVD,
                   s.forGE, s.EMIASTESTINGMODE, s.EMIASEMULATINGMODE, s.RegEmulating,
                   s.AriadnaSearchTesting, s.UserIsMS, s.PraktikaSearchTesting, s.PraktikaTesting})
        EXPECT_FALSE(b);
    // The five integer settings are checked together as one sum.
    EXPECT_EQ(s.FilterType + s.Person + s.New_Reg + s.DefaultRegType + s.HViewType, 0);

    // ExeDir is the program folder as given, with its trailing separator.
    EXPECT_EQ(ExeDir, Dir.Path());
    EXPECT_EQ(LangCode, L"RUS");
    EXPECT_EQ(LangFileName, L"");
    // The exchange folders are named from ExeDir.
    EXPECT_EQ(AtesInDir, Dir.Path() + L"AtesIn\\");
    EXPECT_EQ(AtesOutDir, Dir.Path() + L"AtesOut\\");
    EXPECT_FALSE(FileExists(AtesInDir)) << "the exchange folders are only named";
    EXPECT_EQ(ResourceInstance, nullptr);
    EXPECT_EQ(BaseScale, 1);
    EXPECT_EQ(BaseScreenWidth, 640);
    EXPECT_EQ(BaseScreenHeight, 480);
    EXPECT_EQ(StartXmlObject.FIO, L"");
    EXPECT_EQ(StartXmlObject.ADS, 0);
    // The process-wide number format of the complex.
    EXPECT_EQ(FormatFloat(L"#,##0.0", 1234.5), L"1 234.5");
    EXPECT_EQ(TextToFloat(L"2.5"), 2.5);
}

TEST_F(SharedUnitsTest, SettingsKeysAreReadWithoutRegardToCase)
{
    // Section and key names use other cases than the code does, and the values show how text is
    // turned into numbers.
    WriteSettings(L"[OPTIONS]\r\nFILTERTYPE=0x10\r\nHardwareType=$A\r\nDebugPrint=7\r\ndoformshow=yes\r\n"
                  L"DebugMy=true\r\nChannel1Gain=2.5\r\nChannel2Gain=2,5\r\nnew_reg=3\r\nDefaultRegType=2\r\n"
                  L"PraktikaTesting=1\r\nNurseMode=0\r\n");
    InitializeSharedUnits();
    // "0x10" reads as 16 and "$A" as 10, so both hexadecimal prefixes are accepted.
    EXPECT_EQ(CommonSettings.FilterType, 16);
    EXPECT_EQ(CommonSettings.HardwareType, 10);
    // Any nonzero number, such as 7, reads as true.
    EXPECT_TRUE(CommonSettings.DebugPrint);
    // Text that is not a number leaves the default: doformshow stays true and DebugMy stays false.
    EXPECT_TRUE(CommonSettings.doformshow);
    EXPECT_FALSE(CommonSettings.DebugMy);
    EXPECT_EQ(CommonSettings.ChannelGain, 2.5);
    // "2,5" with a comma is not read, so this gain keeps 1.0, while "2.5" gives 2.5.
    EXPECT_EQ(CommonSettings.ChannelGain12, 1.0);
    EXPECT_EQ(CommonSettings.New_Reg, 3);
    // The stored 2 is compared with the named register type.
    EXPECT_EQ(CommonSettings.DefaultRegType, RegType_ECGBP2008);
    EXPECT_TRUE(CommonSettings.PraktikaTesting);
    EXPECT_FALSE(CommonSettings.NurseMode);
}

TEST_F(SharedUnitsTest, OnlyExactEngSelectsTheLanguageFile)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* code;
        bool file;
    };
    // Only "ENG" selects English, with surrounding spaces ignored; any other case falls back to
    // Russian.
    for (const Case& c : {Case{L"ENG", L"ENG", true}, Case{L"eng", L"RUS", false}, Case{L"Eng", L"RUS", false},
                          Case{L"RUS", L"RUS", false}, Case{L"  ENG  ", L"ENG", true}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        WriteSettings(std::wstring(L"[options]\r\nLanguageSetting=") + c.value + L"\r\n");
        InitializeSharedUnits();
        EXPECT_EQ(LangCode, c.code);
        // The language file name is set only for English, as Settings\EngView.lng below the
        // program folder.
        EXPECT_EQ(LangFileName, c.file ? Dir.Path() + L"Settings\\EngView.lng" : L"");
        // Finalized before the next round so each start reads the settings anew.
        FinalizeSharedUnits();
    }
}

TEST_F(SharedUnitsTest, ReferenceTextsComeFromTheLanguageFile)
{
    WriteSettings(L"[options]\r\nLanguageSetting=ENG\r\n");
    // Keys count only in their own section: Sbo under TH_Messages and Asten under TH_Common_Proc
    // are ignored.
    WriteLanguage(L"[TH_Messages]\r\nNormo=Normosthenic\r\nWPW=changed\r\nGip=\r\nnOp=Not determined\r\n"
                  L"Sbo=wrong section\r\nDiu=Diuretics\r\n[TH_Common_Proc]\r\nMet=MARK\r\nAsten=wrong section\r\n");
    InitializeSharedUnits();
    EXPECT_EQ(BodyTypeNames[0], L"Normosthenic");
    // Keys absent from the file keep their Russian defaults.
    EXPECT_EQ(BodyTypeNames[1], L"Гиперстеник");
    EXPECT_EQ(BodyTypeNames[2], L"Астеник");
    EXPECT_EQ(DiseaseNames[0], L"") << "an empty value empties the entry";
    EXPECT_EQ(DiseaseNames[21], L"Сахарный диабет");
    EXPECT_EQ(DrugNames[8], L"Diuretics");
    // The WPW key in the file does not change this entry.
    EXPECT_EQ(ConductionNames[3], L"WPW");
    EXPECT_EQ(ConductionNames[4], L"Not determined");
    // SboText keeps its default, since its key appears only in the wrong section.
    EXPECT_EQ(SboText, L"СБОЙ");
    EXPECT_EQ(MetText, L"MARK");
    EXPECT_EQ(NnnText, L"н");
    EXPECT_EQ(SssText, L"с");
}

TEST_F(SharedUnitsTest, RussianInterfaceKeepsEveryDefaultEvenWithALanguageFile)
{
    // A language file is present, but no settings file selects English.
    WriteLanguage(L"[TH_Messages]\r\nNormo=Normosthenic\r\n");
    InitializeSharedUnits();
    // Every entry of all four lists equals the default of its table entry, so the file is not
    // applied.
    for (size_t i = 0; i < BodyTypeNames.size(); ++i) EXPECT_EQ(BodyTypeNames[i], BodyTypeEntries[i].Default);
    for (size_t i = 0; i < DiseaseNames.size(); ++i) EXPECT_EQ(DiseaseNames[i], DiseaseEntries[i].Default);
    for (size_t i = 0; i < DrugNames.size(); ++i) EXPECT_EQ(DrugNames[i], DrugEntries[i].Default);
    for (size_t i = 0; i < ConductionNames.size(); ++i) EXPECT_EQ(ConductionNames[i], ConductionEntries[i].Default);
    EXPECT_EQ(DrugNames[5], L"Антогонисты Ca");
    EXPECT_EQ(SboText, L"СБОЙ");
}

TEST_F(SharedUnitsTest, EveryStartAddsOneInitLineFirst)
{
    const std::wstring log = Dir.Path() + L"TestHolter.log";
    WriteBytes(log, "older line\r\n");
    // Each start puts one "TH_Common_VAR_INIT" entry on top of the log.
    InitializeSharedUnits();
    FinalizeSharedUnits();
    InitializeSharedUnits();
    std::vector<std::string> lines = AnsiLines(log);
    ASSERT_EQ(lines.size(), 3u);
    for (int i : {0, 1}) {
        // 39 characters: the 19-character stamp plus the 20 of ": TH_Common_VAR_INIT".
        ASSERT_EQ(lines[i].size(), 19u + 20u);
        EXPECT_EQ(lines[i].substr(19), ": TH_Common_VAR_INIT");
    }
    // The line from before the starts stays at the bottom.
    EXPECT_EQ(lines[2], "older line");
    // Each start sends the same text once to the event log.
    EXPECT_EQ(Events, (std::vector<std::wstring>{L"TH_Common_VAR_INIT", L"TH_Common_VAR_INIT"}));
}

// Started from a CD the program's folder cannot be written: the start goes on without an error.
TEST_F(SharedUnitsTest, ReadOnlyProgramFolderDoesNotStopTheStart)
{
    // A program folder that cannot be written to at all.
    SetProgramFolder(Dir.Path() + L"missing\\");
    // The log write fails inside the start but does not stop it.
    EXPECT_NO_THROW(InitializeSharedUnits());
    ASSERT_TRUE(DiagnosticLog);
    // ExeDir still follows the program folder.
    EXPECT_EQ(ExeDir, Dir.Path() + L"missing\\");
    EXPECT_EQ(LangCode, L"RUS");
    EXPECT_EQ(BodyTypeNames[0], L"Нормостеник");
    // The start creates no folder.
    EXPECT_FALSE(FileExists(Dir.Path() + L"missing"));
    EXPECT_TRUE(Events.empty()) << "a message whose file write failed is not copied to the event log";
    // The log still raises for callers that ask it directly.
    EXPECT_THROW(DiagnosticLog->AddMessage(L"direct"), EError);
}

// Wine run as root writes files that carry the read-only attribute, so the unwritable log is
// made here of a folder in the place of "TestHolter.log": it can be neither read nor created.
TEST_F(SharedUnitsTest, UnwritableLogFileDoesNotStopTheStart)
{
    const std::wstring log = Dir.Path() + L"TestHolter.log";
    // A folder with the log's name can be neither read nor replaced by a file.
    ASSERT_TRUE(::CreateDirectoryW(log.c_str(), nullptr));
    EXPECT_NO_THROW(InitializeSharedUnits());
    ASSERT_TRUE(DiagnosticLog);
    EXPECT_EQ(LangCode, L"RUS");
    EXPECT_EQ(SboText, L"СБОЙ");
    // A direct call raises the create error.
    EXPECT_THROW(DiagnosticLog->AddMessage(L"direct"), EFCreateError);
}
