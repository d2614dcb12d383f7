/*
 * Reads and writes the installer's answer files. ReadAnswerFile decodes the bytes by their mark,
 * splits them into lines and walks them once: each line is checked for forbidden characters and
 * trimmed, then taken as a comment, the one section header, or a key=value pair that TakeAnswer
 * stores. The first refusal ends the read and names its 1-based line. Every TAnswers field starts
 * empty and may be set once, so an empty optional is how a repeated key is detected.
 * AnswerFileBytes writes the keys back in a fixed order, AnswersOf takes them from parsed
 * command-line options, and ApplyAnswers merges a file's answers into options, mostly without
 * overriding what the command line gave.
 */
#include "install/portable/AnswerFile.h"

#include <vector>

#include "framework/portable/IniText.h"

namespace {

// The only section name accepted; it is compared with SameNameText.
constexpr const wchar_t* kSection = L"Setup";

// Only exactly "0" or "1" count; "01", "true" or an empty value give none, which the caller
// reports as a bad value.
std::optional<bool> ReadFlag(const std::wstring& value)
{
    if (value == L"0") return false;
    if (value == L"1") return true;
    return std::nullopt;
}

// Accepts exactly one character from '0'+low to '0'+high: ReadDigit("3", 1, 4) gives 3, while "5",
// "12" and "" give none. It serves both Type (1 to 4) and Runtime (0 to 1).
std::optional<int> ReadDigit(const std::wstring& value, int low, int high)
{
    if (value.size() != 1 || value[0] < L'0' + low || value[0] > L'0' + high) return std::nullopt;
    return value[0] - L'0';
}

// The text of the bytes; bytes that are no well-formed UTF-8 become unpaired surrogates, which
// the reader refuses.
std::wstring TextOf(std::string_view bytes)
{
    // bom receives the count of leading bytes that DetectTextEncoding attributes to the mark, and
    // those bytes are skipped before decoding.
    size_t bom = 0;
    const TTextEncoding encoding = DetectTextEncoding(bytes, bom);
    const std::string_view body = bytes.substr(bom);
    switch (encoding) {
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        return DecodeUtf16(body, encoding == TTextEncoding::Utf16BE);
    // Text without a UTF-16 mark, including text detected as Ansi, is decoded as UTF-8.
    case TTextEncoding::Ansi:
    case TTextEncoding::Utf8:
        break;
    }
    return DecodeUtf8(body);
}

// A character that no answer may hold: controls (a NUL among them) and unpaired surrogates (bytes
// that were no well-formed text).
bool BadCharacter(wchar_t c)
{
    // Tabs never reach this check, because WellFormed lets them through first.
    return c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF);
}

// A high surrogate directly followed by a low one counts as one character and skips its low half;
// a tab is allowed; any other control or lone surrogate fails the whole line.
bool WellFormed(const std::wstring& line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c == L'\t') continue;
        if (BadCharacter(c)) return false;
    }
    return true;
}

// The refusal of a section header line ("[name]"), empty for the one [Setup] section.
std::wstring SectionRefusal(const std::wstring& line, bool sawSection)
{
    // This is called only with a trimmed line that starts with '[', so back() always has a
    // character; a lone "[" fails here because its last character is not ']'.
    if (line.back() != L']') return L"нет закрывающей скобки раздела: " + line;
    // The brackets are stripped and the name trimmed: "[ setup ]" gives "setup", while "[]" gives
    // an empty name that is refused as unknown.
    const std::wstring name = TrimBlanks(std::wstring_view(line).substr(1, line.size() - 2));
    if (!SameNameText(name, kSection)) return L"неизвестный раздел [" + name + L"] (ожидается [Setup])";
    // A second header is refused even when it names [Setup] again.
    if (sawSection) return L"раздел [Setup] повторён";
    return {};
}

// Sets an answer once: a repeated key, or a value it cannot take (`what` says which), is refused.
template <typename Slot, typename Parsed>
std::wstring SetOnce(Slot& slot, const Parsed& parsed, const std::wstring& key, const std::wstring& what,
                     const std::wstring& value)
{
    // The repeat check comes first, so a repeated key is reported as a repeat even when its second
    // value is also bad.
    if (slot) return L"значение " + key + L" повторено";
    if (!parsed) return what + value;
    slot = *parsed;
    return {};
}

// Takes the value of one key of the section into the answers; the refusal, empty when it is taken.
std::wstring TakeAnswer(TAnswers& answers, const std::wstring& key, const std::wstring& value)
{
    // The folder is checked by running the command-line parser on a made-up "/DIR=value" argument,
    // so the file accepts the same folders the command line does and stores the folder in the form
    // the parser gives.
    if (SameNameText(key, L"Dir")) {
        const TSetupOptions parsed = ParseSetupOptions({L"/DIR=" + value});
        if (answers.Dir) return L"значение " + key + L" повторено";
        if (!parsed.Error.empty()) return L"неверная папка установки: " + parsed.Error;
        answers.Dir = parsed.Dir;
        return {};
    }
    if (SameNameText(key, L"Type"))
        return SetOnce(answers.Type, ReadDigit(value, 1, 4), key,
                       L"неверный тип регистратора (допустимо 1, 2, 3 или 4): ", value);
    if (SameNameText(key, L"Driver"))
        return SetOnce(answers.Driver, ReadFlag(value), key, L"неверное значение Driver (допустимо 0 или 1): ", value);
    if (SameNameText(key, L"Runtime"))
        return SetOnce(answers.Runtime, ReadDigit(value, 0, 1), key,
                       L"неверное значение Runtime (допустимо 0 или 1): ", value);
    if (SameNameText(key, L"CloseApplications"))
        return SetOnce(answers.CloseApplications, ReadFlag(value), key,
                       L"неверное значение CloseApplications (допустимо 0 или 1): ", value);
    if (SameNameText(key, L"AllowDowngrade"))
        return SetOnce(answers.AllowDowngrade, ReadFlag(value), key,
                       L"неверное значение AllowDowngrade (допустимо 0 или 1): ", value);
    // Only a positive result of ParseProgramTimeout is taken; zero or a negative result becomes
    // "none", so the value is refused with the allowed range in the message.
    if (SameNameText(key, L"ProgramTimeout")) {
        const int seconds = ParseProgramTimeout(value);
        return SetOnce(answers.ProgramTimeout, seconds > 0 ? std::optional<int>(seconds) : std::nullopt, key,
                       L"неверное значение ProgramTimeout (допустимо от 1 до " + std::to_wstring(kMaxProgramTimeout) +
                           L" секунд): ",
                       value);
    }
    // Any other key refuses the whole file.
    return L"неизвестное значение: " + key;
}

}  // namespace

TAnswerRead ReadAnswerFile(std::string_view bytes)
{
    // Counts the lines seen so far; refuse reports it raised to at least 1.
    int lineNumber = 0;
    auto refuse = [&](const std::wstring& text) {
        TAnswerRead refused;
        refused.Line = lineNumber < 1 ? 1 : lineNumber;
        refused.Error = text;
        return refused;
    };
    // The whole text is decoded before it is split, so line numbers follow the decoded lines.
    const std::vector<std::wstring> lines = SplitTextLines(TextOf(bytes));
    bool inSection = false, sawSection = false;
    TAnswers answers;
    for (const std::wstring& raw : lines) {
        ++lineNumber;
        // The check runs on the untrimmed line, so a control character anywhere in it refuses the
        // file.
        if (!WellFormed(raw)) return refuse(L"недопустимый символ (файл должен быть текстом UTF-8 или UTF-16)");
        const std::wstring line = TrimBlanks(raw);
        // Blank lines and ';' comments are skipped anywhere, including before [Setup].
        if (line.empty() || line[0] == L';') continue;
        if (line[0] == L'[') {
            if (const std::wstring why = SectionRefusal(line, sawSection); !why.empty()) return refuse(why);
            inSection = sawSection = true;
            continue;
        }
        // Only the first '=' splits the line, so a value may contain '=': "Dir=C:\a=b\" gives the
        // key "Dir" and the value "C:\a=b\".
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) return refuse(L"строка не вида имя=значение: " + line);
        // The '=' test comes first, so a line without '=' before the section is reported as a bad
        // form, not as a value outside the section.
        if (!inSection) return refuse(L"значение до раздела [Setup]: " + line);
        const std::wstring key = TrimBlanks(std::wstring_view(line).substr(0, equals));
        std::wstring value = TrimBlanks(std::wstring_view(line).substr(equals + 1));
        // One pair of surrounding quotes is removed: "\"\"" becomes empty, and a lone '"' stays
        // because at least two characters are required.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
        if (const std::wstring why = TakeAnswer(answers, key, value); !why.empty()) return refuse(why);
    }
    if (!sawSection) {
        lineNumber = 1;
        return refuse(L"нет раздела [Setup]");
    }
    // Ok is set only here, after every line was taken.
    TAnswerRead read;
    read.Ok = true;
    read.Answers = answers;
    return read;
}

std::string AnswerFileBytes(const TAnswers& answers)
{
    // A comment line and the header always come first; keys follow only for answers that are set.
    std::wstring text = L"; Ответы программы установки (/LOADINF=файл)\r\n[Setup]\r\n";
    auto flag = [](bool value) { return std::wstring(value ? L"1" : L"0"); };
    if (answers.Dir) text += L"Dir=" + *answers.Dir + L"\r\n";
    if (answers.Type) text += L"Type=" + std::to_wstring(*answers.Type) + L"\r\n";
    if (answers.Driver) text += L"Driver=" + flag(*answers.Driver) + L"\r\n";
    if (answers.Runtime) text += L"Runtime=" + std::to_wstring(*answers.Runtime) + L"\r\n";
    if (answers.CloseApplications) text += L"CloseApplications=" + flag(*answers.CloseApplications) + L"\r\n";
    if (answers.AllowDowngrade) text += L"AllowDowngrade=" + flag(*answers.AllowDowngrade) + L"\r\n";
    if (answers.ProgramTimeout) text += L"ProgramTimeout=" + std::to_wstring(*answers.ProgramTimeout) + L"\r\n";
    // The UTF-8 mark is prepended, so ReadAnswerFile decodes the text as UTF-8.
    return TextBom(TTextEncoding::Utf8) + EncodeUtf8(text);
}

// Every field except Type is always set, so saving a command line writes all keys, and Type only
// when it is 1 to 4.
TAnswers AnswersOf(const TSetupOptions& options)
{
    TAnswers answers;
    answers.Dir = options.Dir;
    if (options.Type >= 1 && options.Type <= 4) answers.Type = options.Type;
    // The file's Driver is the inverse of the command line's NoDriver.
    answers.Driver = !options.NoDriver;
    answers.Runtime = options.RuntimeSet;
    answers.CloseApplications = options.CloseApplications;
    answers.AllowDowngrade = options.AllowDowngrade;
    answers.ProgramTimeout = options.ProgramTimeout;
    return answers;
}

void ApplyAnswers(TSetupOptions& options, const TAnswers& answers)
{
    // The folder is taken only when the command line gave none; DirGiven is then set so later code
    // treats it as given.
    if (answers.Dir && !options.DirGiven) {
        options.Dir = *answers.Dir;
        options.DirGiven = true;
    }
    // A negative Type means the command line gave none.
    if (answers.Type && options.Type < 0) options.Type = *answers.Type;
    if (answers.Runtime) options.RuntimeSet = *answers.Runtime;
    // The flags: given on the command line, they are on whatever the file says.
    if (answers.Driver && !options.NoDriver) options.NoDriver = !*answers.Driver;
    // A flag that is already on stays on; a flag that is off takes the file's value.
    if (answers.CloseApplications && !options.CloseApplications) options.CloseApplications = *answers.CloseApplications;
    if (answers.AllowDowngrade && !options.AllowDowngrade) options.AllowDowngrade = *answers.AllowDowngrade;
    // The timeout is checked through ProgramTimeoutGiven, because its value is never empty and
    // always holds a default.
    if (answers.ProgramTimeout && !options.ProgramTimeoutGiven) options.ProgramTimeout = *answers.ProgramTimeout;
}

std::wstring AnswerFileErrorText(const std::wstring& path, const TAnswerRead& read)
{
    // read.Line is meaningful only for a refused read.
    return L"файл ответов " + path + L", строка " + std::to_wstring(read.Line) + L": " + read.Error;
}
