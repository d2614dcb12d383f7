#pragma once
// The release level recorded in the XML file "ReleaseInfo" of the install folder.
#include <string>

// Sets the text of ROOT/Level in folder + "ReleaseInfo" (folder ends with "\\") after checking
// that ROOT/Version is 1, and saves the document whole. Raises EError "Release info file does not
// exist" for a missing file, and "Cannot get release information, error: " + the cause for every
// other failure ("unknown release file version" for a missing or wrong version). On failure the
// file stays as it was. Balances its own COM initialisation.
void UpdateReleaseInfo(const std::wstring& folder, const std::wstring& level);
