#pragma once
#include "framework/SysError.h"
// INI files of the complex, read whole into memory and written back whole.
//
// The file is read once by the constructor (a missing file is an empty one) in its own encoding:
// UTF-16 or UTF-8 with a byte-order mark, otherwise the system's ANSI code page. Reads follow the
// rules of the system's profile functions (see framework/portable/IniText.h). Writes change the
// text in memory; UpdateFile() writes the whole text back in the encoding the file had (ANSI for
// a new file), keeping every other line.
#include "framework/portable/IniText.h"

#include <string>

// Reads a text file and tells its encoding. Returns false (text empty, encoding Ansi) when the
// file does not exist; raises EFOpenError ("Cannot open file \"%s\". %s") when it cannot be read.
bool LoadEncodedTextFile(const std::wstring& path, std::wstring& text, TTextEncoding& encoding);
// Replaces the whole file with the text in that encoding, a byte-order mark first unless Ansi.
// The text is written to path + ".new" first, which then takes the file's place, so a failed write
// (a full disk) leaves the old file whole; where the old file cannot be replaced (held open without
// delete sharing; read-only, hidden or system) it is rewritten in place. Raises EFCreateError
// ("Cannot create file \"%s\". %s") when the file cannot be created and EInOutError ("Cannot write
// file \"%s\". %s") when writing fails; no ".new" file is left.
void SaveEncodedTextFile(const std::wstring& path, const std::wstring& text, TTextEncoding encoding);


class TIniFile {
public:
    explicit TIniFile(std::wstring path);

    const std::wstring& FileName() const { return FPath; }
    TTextEncoding Encoding() const { return FEncoding; }
    const TIniText& Content() const { return FText; }

    std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def) const;
    int ReadInteger(const std::wstring& section, const std::wstring& key, int def) const;
    bool ReadBool(const std::wstring& section, const std::wstring& key, bool def) const;
    double ReadFloat(const std::wstring& section, const std::wstring& key, double def) const;
    bool SectionExists(const std::wstring& section) const;
    bool ValueExists(const std::wstring& section, const std::wstring& key) const;

    void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void WriteInteger(const std::wstring& section, const std::wstring& key, int value);
    void WriteBool(const std::wstring& section, const std::wstring& key, bool value);
    void DeleteKey(const std::wstring& section, const std::wstring& key) { FText.DeleteKey(section, key); }

    // Writes the whole text to the file; raises EFCreateError when the file cannot be created.
    // A file that exists but could not be read is never replaced by what was read of it (the
    // defaults and the new keys alone): the read error is raised again instead.
    void UpdateFile();
    // True when the file exists but could not be read; LoadError() then gives the reason.
    bool LoadFailed() const { return !FLoadError.empty(); }
    const std::wstring& LoadError() const { return FLoadError; }

private:
    std::wstring FPath;
    std::wstring FLoadError;
    TTextEncoding FEncoding = TTextEncoding::Ansi;
    TIniText FText;
};
