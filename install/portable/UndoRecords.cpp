/*
 * Writes and reads an undo journal: UTF-8 text whose first line is a header and whose other lines
 * are tab-separated records, each starting with its kind as one character. The header holds a
 * fixed magic, a 32-hex-digit run id, and whether the run made the install folder. UndoHeaderLine
 * and UndoRecordLine write the lines. ParseUndoJournal reads them back, checks every field so each
 * place stays a plain relative path, and stops at the first unterminated or bad line, keeping the
 * records before it and marking the journal Cut. A Passed record holds a completion value built by
 * CompletionValue and checked by ParseCompletion.
 */
#include "install/portable/UndoRecords.h"

#include "framework/portable/IniText.h"

namespace {

constexpr const char* kMagic = "HolterSetup-undo-1";

}  // namespace

std::vector<std::wstring> SplitUndoFields(const std::wstring& text)
{
    // Splits at every tab and keeps empty fields: "a\t\tb" gives three parts, and an empty text
    // gives one empty part.
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find(L'\t', start);
        parts.push_back(text.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return parts;
        start = tab + 1;
    }
}

namespace {

bool IsHexDigits(const std::wstring& text, size_t count)
{
    // Lower-case hexadecimal only, so a run id in upper case is refused.
    if (text.size() != count) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    return true;
}

bool IsKeptName(const std::wstring& name)
{
    // One to ten decimal digits.
    if (name.empty() || name.size() > 10) return false;
    for (wchar_t c : name)
        if (c < L'0' || c > L'9') return false;
    return true;
}

bool HasControl(const std::wstring& text)
{
    // Any character below 32 counts, the tab included.
    for (wchar_t c : text)
        if (c < 32) return true;
    return false;
}

}  // namespace

bool IsPlainRelativePlace(const std::wstring& place)
{
    // Each part between backslashes must be non-empty and not "." or ".."; "bin\a.exe" passes,
    // while "..\x", "\x", "a\\b", "a\" and "C:\x" fail.
    if (place.empty() || place.size() > 32767) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = place.find(L'\\', start);
        const std::wstring part = place.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        for (wchar_t c : part)
            if (c < 32 || c == L':' || c == L'/' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
                c == L'|')
                return false;
        if (slash == std::wstring::npos) return true;
        start = slash + 1;
    }
}

std::string UndoHeaderLine(const TUndoHeader& header)
{
    return std::string(kMagic) + "\t" + EncodeUtf8(header.RunId) + "\t" + (header.RootMade ? "1" : "0") + "\n";
}

std::string UndoRecordLine(const TUndoRecord& record)
{
    // The kind's enum value is itself the first character of the line.
    std::wstring line(1, static_cast<wchar_t>(record.Kind));
    switch (record.Kind) {
    case TUndoKind::FileMoved:
    case TUndoKind::FileCopied: line += L"\t" + record.Kept + L"\t" + record.Place; break;
    case TUndoKind::Attributes:
    case TUndoKind::IniKey: line += L"\t" + record.Value + L"\t" + record.Place; break;
    case TUndoKind::Passed: line += L"\t" + record.Value; break;
    // The kinds with only a place, as ParseRecord reads FolderMade, FileMade and FolderRemoved.
    default: line += L"\t" + record.Place; break;
    }
    return EncodeUtf8(line) + "\n";
}

namespace {

// One record's line (its fields split); nullopt where it is not a whole, good line.
std::optional<TUndoRecord> ParseRecord(const std::wstring& line, const std::vector<std::wstring>& parts)
{
    // The kind must be exactly one character; any kind not listed below leaves good false.
    if (parts[0].size() != 1) return std::nullopt;
    TUndoRecord record;
    record.Kind = static_cast<TUndoKind>(parts[0][0]);
    bool good = false;
    switch (record.Kind) {
    case TUndoKind::FolderMade:
    case TUndoKind::FileMade:
    case TUndoKind::FolderRemoved:
        good = parts.size() == 2 && IsPlainRelativePlace(parts[1]);
        if (good) record.Place = parts[1];
        break;
    case TUndoKind::FileMoved:
    case TUndoKind::FileCopied:
        good = parts.size() == 3 && IsKeptName(parts[1]) && IsPlainRelativePlace(parts[2]);
        if (good) record.Kept = parts[1], record.Place = parts[2];
        break;
    case TUndoKind::Attributes:
        // The attributes are one to eight lower-case hexadecimal digits.
        good = parts.size() == 3 && !parts[1].empty() && parts[1].size() <= 8 &&
               parts[1].find_first_not_of(L"0123456789abcdef") == std::wstring::npos && IsPlainRelativePlace(parts[2]);
        if (good) record.Value = parts[1], record.Place = parts[2];
        break;
    case TUndoKind::IniKey:
        // section, key, had it, (old value), place
        good = ((parts.size() == 5 && parts[3] == L"0") || (parts.size() == 6 && parts[3] == L"1")) &&
               IsPlainRelativePlace(parts.back()) && !parts[1].empty() && !parts[2].empty();
        if (good) {
            record.Place = parts.back();
            record.Value = parts[1] + L"\t" + parts[2] + L"\t" + parts[3];
            if (parts.size() == 6) record.Value += L"\t" + parts[4];
        }
        break;
    case TUndoKind::Passed:
        // line.substr(2) skips the kind and its tab, leaving the six completion fields, so the
        // record has seven.
        good = parts.size() == 7 && ParseCompletion(line.substr(2)).has_value();
        if (good) record.Value = line.substr(2);
        break;
    default: break;
    }
    if (!good) return std::nullopt;
    return record;
}

// The header line's fields: the magic, the run id, whether the run made the install folder.
bool ParseHeader(const std::vector<std::wstring>& parts, TUndoHeader& header)
{
    if (parts.size() != 3 || EncodeUtf8(parts[0]) != kMagic || !IsHexDigits(parts[1], 32) ||
        (parts[2] != L"0" && parts[2] != L"1"))
        return false;
    header.RunId = parts[1];
    header.RootMade = parts[2] == L"1";
    return true;
}

}  // namespace

std::optional<TUndoJournalText> ParseUndoJournal(const std::string& text)
{
    TUndoJournalText journal;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A last line without "\n" is taken as cut off by an interrupted write and is not
            // parsed, even when it is whole.
            journal.Cut = true;   // the last line, cut
            break;
        }
        const std::wstring line = DecodeUtf8(std::string_view(text).substr(start, end - start));
        start = end + 1;
        const std::vector<std::wstring> parts = SplitUndoFields(line);
        if (first) {
            first = false;
            // A bad header rejects the whole journal, whereas a bad record only ends it.
            if (!ParseHeader(parts, journal.Header)) return std::nullopt;
            continue;
        }
        const std::optional<TUndoRecord> record = ParseRecord(line, parts);
        // Reading stops at the first bad record; every later line is ignored.
        if (!record) {
            journal.Cut = true;
            break;
        }
        journal.Records.push_back(*record);
    }
    // An empty text, or one whose only line is unterminated, has no header and gives nothing.
    if (first) return std::nullopt;
    return journal;
}

std::wstring CompletionValue(const TUndoCompletion& completion)
{
    // Six fields joined by tabs in a fixed order, RuntimeSet in decimal, as ParseCompletion reads
    // them back.
    return completion.ReleaseLevel + L"\t" + completion.SourceDir + L"\t" + std::to_wstring(completion.RuntimeSet) +
           L"\t" + completion.MainProgram + L"\t" + completion.DisplayName + L"\t" + completion.ProductName;
}

std::optional<TUndoCompletion> ParseCompletion(const std::wstring& value)
{
    const std::vector<std::wstring> parts = SplitUndoFields(value);
    if (parts.size() != 6) return std::nullopt;
    for (const std::wstring& part : parts)
        if (HasControl(part)) return std::nullopt;
    // RuntimeSet must be one decimal digit.
    if (parts[2].size() != 1 || parts[2][0] < L'0' || parts[2][0] > L'9') return std::nullopt;
    if (parts[3].empty() || !IsPlainRelativePlace(parts[3])) return std::nullopt;
    TUndoCompletion completion;
    completion.ReleaseLevel = parts[0];
    completion.SourceDir = parts[1];
    completion.RuntimeSet = parts[2][0] - L'0';
    completion.MainProgram = parts[3];
    completion.DisplayName = parts[4];
    completion.ProductName = parts[5];
    return completion;
}
