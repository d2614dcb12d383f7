#pragma once
// Numeric resource ids shared by the .rc files and the code.
#define IDI_MAINICON 1
