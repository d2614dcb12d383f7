#pragma once
// The order of the complex's releases (platform-free). A release is named by the date at the end
// of its backup subfolder's name, written DDMMYY; its key is that date as YYMMDD, compared as a
// number, as the choice of the newest backup subfolder compares them (the two-digit year first,
// so 99 comes after 00).
#include <optional>
#include <string>
#include <string_view>

// The key of a release from a text that ends with its date (a backup subfolder's name or path,
// the release level of "ReleaseInfo", "el_010523"); none when the text does not end in six
// decimal digits. As in the choice of the newest subfolder, the digits are not checked for a
// calendar date.
std::optional<long long> ReleaseKeyOf(std::wstring_view text);

// The release as the entry of the installed programs gives it (DisplayVersion): "YY.MM.DD", which
// sorts as the releases do wherever versions are compared part by part as numbers.
std::wstring ReleaseVersionText(long long key);
// The key back from the text a program wrote (ReleaseVersionText, or the six digits "YYMMDD");
// none for any other text.
std::optional<long long> ReleaseKeyFromRecord(std::wstring_view text);

// The release as people read it: "DD.MM.YY".
std::wstring ReleaseDateText(long long key);

// What an installation from a medium does to the installed release.
enum class TReleaseStep {
    FirstInstallation,   // nothing (known) installed in the folder
    Update,              // the installed release is older than the medium's
    Same,                // the same release again
    Downgrade,           // the installed release is newer than the medium's
    Unknown,             // the medium's release is unknown (its backup names are no dates)
};
TReleaseStep ReleaseStepOf(std::optional<long long> installed, std::optional<long long> medium);

// The key of the release level in the bytes of a "ReleaseInfo" file (the text of its element
// Level, which installers before the entry's release value recorded only there); zero bytes are
// left out, so the file may be UTF-8 or UTF-16. None when there is no Level ending in a date.
std::optional<long long> ReleaseKeyOfReleaseInfo(std::string_view bytes);
