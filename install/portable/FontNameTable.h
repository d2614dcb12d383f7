#pragma once
// Reads the description name of a font from the bytes of its TrueType/OpenType file: the full font
// name (name ID 4) of the file's own 'name' table, the name Windows shows for the font and uses in
// the system's font list (platform-free, safe on damaged input).
#include <cstddef>
#include <cstdint>
#include <string>

// The description name, or an empty string when the data holds none (not a font, damaged, cut
// short). Preference: Windows platform, Unicode BMP encoding, US English; then any language; then
// the symbol and full-repertoire encodings, the Unicode platform and the Macintosh Roman names;
// a font without a full name gives its family name (and subfamily unless "Regular").
// A TrueType collection gives the names of its fonts joined by " & ".
std::wstring ReadFontDescription(const std::uint8_t* data, std::size_t size);
