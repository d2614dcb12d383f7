#pragma once
// What this build installs: the program's string table and the product's options every run takes
// from it, in the wizard as without a window.
#include <string>

#include "install/run/InstallEngine.h"

// Entry Id of the program's string table; at most 254 characters; empty when it does not exist.
std::wstring LoadStringEntry(int Id);

// True when the display name is the brand name "Лериус", letter case aside (compared as SameName).
bool IsBrandName(const std::wstring& displayName);

// What every run installs of this product: the names from the string table and the brand flag
// (the one place it is decided).
TInstallOptions ProductInstallOptions();
