#pragma once
// Loading of the program's PNG pictures from raw-data (RCDATA) resources.
#include <windows.h>

#include "framework/portable/Bitmap32.h"

// Decodes the RCDATA resource `name` of `module` (null: the program's own file) as a PNG image
// and stores it in `target`: sized to the image, blended over opaque white by the image's alpha,
// then made fully opaque. The calling thread must have initialised COM.
// Raises EFOpenError when the resource does not exist and EOleError when it cannot be decoded;
// `target` is left unchanged then.
void LoadPicture(TBitmap32& target, HMODULE module, const wchar_t* name);
