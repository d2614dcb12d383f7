/*
 * Checks how the newest backup folder is chosen. The listed paths are first sorted with a
 * caller-given comparison, then ChooseNewestBackup compares date keys. As the cases show, the key
 * is built from the name's last six characters, regrouped from day, month, year into year, month,
 * day and converted to an integer. Failures are thrown as EListError or EConvertError, and the
 * test compares their messages.
 */
#include <gtest/gtest.h>

#include "framework/portable/Error.h"
#include "install/portable/BackupChoice.h"

#include <cwctype>

namespace {

// Case-insensitive comparison of plain Latin names, in place of the system's locale comparison.
int CompareIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    // Compares lower-cased characters up to the shorter length.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        wchar_t x = wchar_t(std::towlower(a[i])), y = wchar_t(std::towlower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

enum class Outcome { Chosen, ListError, ConvertError };

struct ChoiceCase {
    const char* name;
    std::vector<std::wstring> listed;   // as the folder listing returns them
    Outcome outcome;
    // Holds the chosen path when the outcome is Chosen, otherwise the expected message.
    std::wstring expected;              // chosen path, or the error message
};

// Ends with a backslash, so B plus a name forms a full path.
const std::wstring B = L"C:\\Holter\\backup\\";

}  // namespace

TEST(BackupChoice, ChoosesTheNewestOrFailsAsTheRunDoes)
{
    // A tie keeps the folder that sorts first. Every name is converted, so one bad name fails the
    // whole choice even when another entry would win. An empty list fails when the chooser reads
    // index 0.
    const ChoiceCase cases[] = {
        {"a later year wins over a later day and month",
         {B + L"rel_010523", B + L"rel_311222"}, Outcome::Chosen, B + L"rel_010523"},
        {"equal dates: the first in case-insensitive order wins",
         {B + L"b_010523", B + L"A_010523", B + L"c_010523"}, Outcome::Chosen, B + L"A_010523"},
        {"the two-digit year is a plain number: 99 beats 00",
         {B + L"y_010100", B + L"x_311299"}, Outcome::Chosen, B + L"x_311299"},
        {"a newer folder of an earlier installation beats an older new one",
         {B + L"new_010523", B + L"old_150623", B + L"older_010123"}, Outcome::Chosen, B + L"old_150623"},
        {"month decides before day",
         {B + L"r_300423", B + L"r_010523"}, Outcome::Chosen, B + L"r_010523"},
        {"only one folder", {B + L"rel_010523"}, Outcome::Chosen, B + L"rel_010523"},
        {"no folder at all (a tree holding only WithOutAnswer lists none)",
         {}, Outcome::ListError, L"List index out of bounds (0)"},
        {"a name without six digits fails even when another entry would win",
         {B + L"rel_310599", B + L"rel_0105ab"}, Outcome::ConvertError,
         L"'ab0501' is not a valid integer value"},
        {"a name ending in blanks and a sign is not a number",
         {B + L"rel_ 1-523"}, Outcome::ConvertError, L"'23-5 1' is not a valid integer value"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> list = c.listed;
        // The sort must come first because ties are settled by list order.
        SortBackupFolders(list, CompareIgnoringCase);
        try {
            std::wstring chosen = ChooseNewestBackup(list);
            EXPECT_EQ(c.outcome, Outcome::Chosen);
            EXPECT_EQ(chosen, c.expected);
        } catch (const EListError& e) {
            EXPECT_EQ(c.outcome, Outcome::ListError);
            EXPECT_EQ(e.Message(), c.expected);
        } catch (const EConvertError& e) {
            EXPECT_EQ(c.outcome, Outcome::ConvertError);
            EXPECT_EQ(e.Message(), c.expected);
        }
    }
}

TEST(BackupChoice, DateKeyIsYearMonthDay)
{
    EXPECT_EQ(BackupDateKey(B + L"rel_010523"), 230501);
    EXPECT_EQ(BackupDateKey(B + L"rel_311299"), 991231);
    // 010100 regroups to 000101, whose leading zeros drop, giving 101.
    EXPECT_EQ(BackupDateKey(B + L"rel_010100"), 101);
}

TEST(BackupChoice, ReleaseLevelIsTheNameWithoutItsFirstCharacter)
{
    EXPECT_EQ(ReleaseLevelOf(L"X:\\Holter\\backup\\rel_010523"), L"el_010523");
    EXPECT_EQ(ReleaseLevelOf(L"X:\\Holter\\backup\\r"), L"");
    EXPECT_EQ(ReleaseLevelOf(L"rel_010523"), L"el_010523");
    // Works per wide character, so the first Cyrillic letter is dropped whole.
    EXPECT_EQ(ReleaseLevelOf(L"X:\\Холтер\\backup\\Выпуск_010523"), L"ыпуск_010523");
}
