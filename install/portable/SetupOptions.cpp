/*
 * Reads the installer's and uninstaller's command-line arguments into TSetupOptions, and builds
 * their usage texts. ParseSetupOptions passes each argument to ReadArgument, which splits
 * "/NAME=value", upper-cases the name and looks it up in two tables. The first table holds flags
 * that set a field directly. The second holds value options, whose Take function checks the value
 * and returns a refusal text. The first refusal is kept in Error, later arguments are still read,
 * and the checks that span several options run after the loop. UsageTable lays the rows of options
 * and exit codes out in two columns for a fixed font.
 */
#include "install/portable/SetupOptions.h"

#include "framework/portable/Format.h"
#include "install/portable/PathRules.h"

namespace {

// Only ASCII letters change, so option names match in any case while any other text is left alone.
std::wstring UpperAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    return text;
}

bool SetDir(TSetupOptions& options, const std::wstring& value)
{
    std::wstring path = TrimControl(value);
    // Under the system's quoting rules a closing quote after a final backslash ("C:\Holter\")
    // stays in the text as a quote: it was meant as the backslash.
    if (!path.empty() && path.back() == L'"') path.back() = L'\\';
    if (path.empty()) {
        options.Error = L"Не выбран путь для установки программы!";
        return false;
    }
    // The backslash is added before the checks, so they and options.Dir always see a folder that
    // ends in one.
    path = WithTrailingBackslash(path);
    if (IsRootPath(path)) {
        options.Error = L"Программу нелзя устанавливать в корневой каталог!";
        return false;
    }
    // "Holter\" is refused here as relative; "C:\Holter\" and "\\server\share\" pass.
    if (!IsFullPath(path)) {
        options.Error = L"Путь установки должен быть полным (например C:\\Holter): " + path;
        return false;
    }
    // DirGiven marks that the folder came from the command line rather than from the default in
    // TSetupOptions.
    options.Dir = path;
    options.DirGiven = true;
    return true;
}

}  // namespace

int ParseProgramTimeout(const std::wstring& text)
{
    const std::wstring digits = TrimControl(text);
    // At most five digits are read, so the value stays under 100000 and the int cannot overflow
    // before the range check.
    if (digits.empty() || digits.size() > 5) return 0;
    int seconds = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') return 0;
        seconds = seconds * 10 + (c - L'0');
    }
    // "600" gives 600; "0", "100000" and "12a" all give 0.
    return seconds >= 1 && seconds <= kMaxProgramTimeout ? seconds : 0;
}

std::wstring MissingTypeError(const TSetupOptions& options)
{
    // Only a silent or very silent installation needs a type; an uninstall, the wizard, or any
    // Type already set (unset is -1) needs none.
    if (options.Uninstall || options.Mode == TSetupMode::Interactive || options.Type >= 0) return L"";
    return L"Для установки без вопросов нужен тип регистратора: /TYPE=1..4";
}

bool IsProductCode(const std::wstring& text)
{
    // 38 characters: braces at 0 and 37, hyphens at 9, 14, 19 and 24, and hexadecimal digits of
    // either case in the 32 other places.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != L'-') return false;
        } else if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'))) {
            return false;
        }
    }
    return true;
}

bool IsFullPath(const std::wstring& path)
{
    // The drive form: one ASCII letter, ":" and "\", as in "C:\".
    const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    // The share form: two backslashes, a third character that is not one, and a later backslash
    // that ends the server name, as in "\\srv\share".
    const bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
                       path.find(L'\\', 2) != std::wstring::npos;
    return drive || share;
}

namespace {

// An option without a value, and what it sets.
struct TFlagOption {
    const wchar_t* Name;
    void (*Set)(TSetupOptions& options);
};

// /SILENT never lowers a /VERYSILENT, so the two together give VerySilent in either order; "?" and
// "HELP" set the same flag.
const TFlagOption kFlagOptions[] = {
    {L"SILENT", [](TSetupOptions& o) { if (o.Mode != TSetupMode::VerySilent) o.Mode = TSetupMode::Silent; }},
    {L"VERYSILENT", [](TSetupOptions& o) { o.Mode = TSetupMode::VerySilent; }},
    {L"NODRIVER", [](TSetupOptions& o) { o.NoDriver = true; }},
    {L"UNINSTALL", [](TSetupOptions& o) { o.Uninstall = true; }},
    {L"CLEANUP", [](TSetupOptions& o) { o.Cleanup = true; }},
    {L"CLOSEAPPLICATIONS", [](TSetupOptions& o) { o.CloseApplications = true; }},
    {L"ALLOWDOWNGRADE", [](TSetupOptions& o) { o.AllowDowngrade = true; }},
    {L"SUPPRESSMSGBOXES", [](TSetupOptions& o) { o.SuppressMsgBoxes = true; }},
    {L"NORESTART", [](TSetupOptions& o) { o.NoRestart = true; }},
    {L"NOCANCEL", [](TSetupOptions& o) { o.NoCancel = true; }},
    {L"?", [](TSetupOptions& o) { o.Help = true; }},
    {L"HELP", [](TSetupOptions& o) { o.Help = true; }},
};

std::wstring TakeDir(TSetupOptions& options, const std::wstring& value, const std::wstring&)
{
    // SetDir reports its refusal through options.Error, which ParseSetupOptions clears before each
    // argument; here that text becomes the return value.
    return SetDir(options, value) ? std::wstring() : options.Error;
}

std::wstring TakeType(TSetupOptions& options, const std::wstring& value, const std::wstring&)
{
    const std::wstring type = TrimControl(value);
    // After trimming, exactly one digit from 1 to 4 is accepted; the refusal quotes the value as
    // typed.
    if (type.size() != 1 || type[0] < L'1' || type[0] > L'4')
        return L"Неверный тип регистратора (допустимо 1, 2, 3 или 4): " + value;
    options.Type = type[0] - L'0';
    return {};
}

std::wstring TakeProgramTimeout(TSetupOptions& options, const std::wstring& value, const std::wstring&)
{
    const int seconds = ParseProgramTimeout(value);
    // ParseProgramTimeout answers 0 for bad form and out-of-range alike, so this one test covers
    // both.
    if (seconds <= 0)
        return L"Неверное время ожидания программы (допустимо от 1 до " + std::to_wstring(kMaxProgramTimeout) +
               L" секунд): " + value;
    options.ProgramTimeout = seconds;
    options.ProgramTimeoutGiven = true;
    return {};
}

std::wstring TakeMsiProduct(TSetupOptions& options, const std::wstring& value, const std::wstring&)
{
    const std::wstring code = TrimControl(value);
    if (!IsProductCode(code))
        return L"Неверный код продукта пакета установки (нужен вид {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}): " + value;
    // Stored upper-cased, so the code has one case whatever case was typed.
    options.MsiProduct = UpperAscii(code);
    return {};
}

// A file's name of an option: trimmed, and refused with `missing` where nothing is left.
std::wstring TakeFile(std::wstring& file, const std::wstring& value, const wchar_t* missing, const std::wstring& arg)
{
    const std::wstring trimmed = TrimControl(value);
    // The refusal is the message followed by the whole argument, as in the log message followed by
    // "/LOG=".
    if (trimmed.empty()) return missing + arg;
    file = trimmed;
    return {};
}

// An option with a value ("/NAME=value"): takes the value into the options, or answers why it is
// refused (`arg` is the whole argument, for the refusal's text).
struct TValueOption {
    const wchar_t* Name;
    std::wstring (*Take)(TSetupOptions& options, const std::wstring& value, const std::wstring& arg);
};

// LOG, SAVEINF and LOADINF share TakeFile; their lambdas only pick the target field and the
// message.
const TValueOption kValueOptions[] = {
    {L"DIR", TakeDir},
    {L"TYPE", TakeType},
    {L"LOG",
     [](TSetupOptions& o, const std::wstring& value, const std::wstring& arg) {
         return TakeFile(o.LogFile, value, L"Не указан файл протокола: ", arg);
     }},
    {L"PROGRAMTIMEOUT", TakeProgramTimeout},
    {L"SAVEINF",
     [](TSetupOptions& o, const std::wstring& value, const std::wstring& arg) {
         return TakeFile(o.SaveInf, value, L"Не указан файл ответов: ", arg);
     }},
    {L"LOADINF",
     [](TSetupOptions& o, const std::wstring& value, const std::wstring& arg) {
         return TakeFile(o.LoadInf, value, L"Не указан файл ответов: ", arg);
     }},
    {L"MSIPRODUCT", TakeMsiProduct},
};

template <typename Option, size_t Count>
const Option* FindOption(const Option (&options)[Count], const std::wstring& name)
{
    // Compares the already upper-cased name with each entry exactly; the first match is returned.
    for (const Option& option : options)
        if (name == option.Name) return &option;
    return nullptr;
}

// Reads one argument into the options; the refusal of it, empty when it is taken.
std::wstring ReadArgument(TSetupOptions& options, const std::wstring& arg)
{
    // An argument needs "/" or "-" and at least one more character; a bare "/" is an unknown
    // option.
    if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) return L"Неизвестный параметр: " + arg;
    const size_t equals = arg.find(L'=');
    // The name is everything between the sign and the first "=": "-dir=C:\a=b" gives the name
    // "DIR" and the value "C:\a=b".
    const std::wstring name = UpperAscii(arg.substr(1, equals == std::wstring::npos ? std::wstring::npos : equals - 1));
    const bool hasValue = equals != std::wstring::npos;
    // Flags are looked up first, and a flag given a value, as in "/SILENT=1", is refused.
    if (const TFlagOption* flag = FindOption(kFlagOptions, name)) {
        if (hasValue) return L"Параметр /" + name + L" не принимает значения: " + arg;
        flag->Set(options);
        return {};
    }
    if (const TValueOption* option = FindOption(kValueOptions, name)) {
        // A value option needs its "=", but "/LOG=" with an empty value still reaches Take, which
        // refuses it there.
        if (!hasValue) return L"Параметр /" + name + L" требует значения: /" + name + L"=...";
        return option->Take(options, arg.substr(equals + 1), arg);
    }
    return L"Неизвестный параметр: " + arg;
}

}  // namespace

TSetupOptions ParseSetupOptions(const std::vector<std::wstring>& args)
{
    TSetupOptions options;
    // The first refusal is kept; the rest of the line is still read, so that /LOG and the mode
    // are known when the reason is to be written.
    std::wstring firstError;
    auto refuse = [&](const std::wstring& text) {
        if (firstError.empty()) firstError = text;   // an empty text refuses nothing
    };
    for (const std::wstring& arg : args) {
        // Cleared before each argument so that TakeDir returns only the text SetDir set for this
        // argument.
        options.Error.clear();
        refuse(ReadArgument(options, arg));
    }
    // These checks run after every argument is read, so they do not depend on the order of the
    // options.
    if (options.Cleanup && !options.Uninstall) refuse(L"Параметр /CLEANUP допустим только с /UNINSTALL");
    // With an answer file the type may come from it: checked once the file is read.
    if (!options.Help && options.LoadInf.empty()) refuse(MissingTypeError(options));
    // Error ends as the first refusal, empty when there was none; the fields keep everything that
    // was read, even after a refusal.
    options.Error = firstError;
    return options;
}

namespace {

// A row of a usage table: what is typed (an option, an exit code) and what it means.
struct TUsageRow {
    const wchar_t* Key;
    const wchar_t* Text;
};

// The rows as a table in a fixed font: the keys in a column of their own, each meaning wrapped at
// the words into the second column, so that no line is wider than kUsageWidth characters.
std::wstring UsageTable(std::initializer_list<TUsageRow> rows, size_t keyWidth)
{
    // Each line is "  " and the key, padded to keyWidth + 4, then at most textWidth characters;
    // with keyWidth 18 that leaves 56, for 78 in all.
    const size_t textWidth = kUsageWidth - keyWidth - 4;
    std::wstring out;
    for (const TUsageRow& row : rows) {
        std::wstring key = row.Key;
        std::wstring_view rest = row.Text;
        bool first = true;
        // The first pass always runs, so a row with an empty text still gets one line showing its
        // key.
        while (first || !rest.empty()) {
            size_t take = rest.size();
            if (take > textWidth) {
                // A long text breaks at the last space at or before textWidth; with no such space,
                // or only one at the start, it is cut hard at textWidth.
                take = rest.rfind(L' ', textWidth);
                if (take == std::wstring_view::npos || take == 0) take = textWidth;
            }
            // Continuation lines leave the key column blank.
            std::wstring line = L"  " + (first ? key : std::wstring()) ;
            line.append(keyWidth + 4 - line.size(), L' ');
            line.append(rest.substr(0, take));
            out += line + L"\r\n";
            rest.remove_prefix(take);
            while (!rest.empty() && rest.front() == L' ') rest.remove_prefix(1);
            first = false;
        }
    }
    return out;
}

}  // namespace

std::wstring SetupUsageText()
{
    // The options use a key column of 18, the exit codes one of 4, and the uninstaller's codes
    // follow from UninstallExitCodes.
    return L"Параметры программы установки:\r\n"
           L"\r\n" +
           UsageTable({{L"/SILENT", L"установка без вопросов: видна только страница хода установки, окно закрывается само"},
                       {L"/VERYSILENT", L"установка без окон"},
                       {L"/DIR=папка", L"папка установки (по умолчанию C:\\Holter)"},
                       {L"/TYPE=1..4", L"тип регистратора (обязателен с /SILENT и /VERYSILENT)"},
                       {L"/NODRIVER", L"не устанавливать драйвер интерфейсного блока"},
                       {L"/LOG=файл", L"протокол установки (UTF-8)"},
                       {L"/PROGRAMTIMEOUT=с",
                        L"сколько секунд установка без вопросов ждёт программу установки драйвера и "
                        L"сценарий резервной копии (по умолчанию 600, от 1 до 86400); дольше - не ждёт "
                        L"(программа не останавливается), код 12"},
                       {L"/SAVEINF=файл", L"записать ответы (папку, тип регистратора, драйвер, параметры) "
                                          L"в файл ответов при начале установки"},
                       {L"/LOADINF=файл", L"взять ответы из файла ответов: в мастере - как предложенные, с "
                                          L"/SILENT и /VERYSILENT - как выбор установки; параметры "
                                          L"командной строки важнее файла"},
                       {L"/SUPPRESSMSGBOXES", L"без окон сообщений (с /SILENT и /VERYSILENT их нет и так: "
                                              L"берётся ответ по умолчанию, он пишется в протокол)"},
                       {L"/NOCANCEL", L"с /SILENT окно хода установки нельзя закрыть"},
                       {L"/NORESTART", L"принимается; программа установки никогда не перезагружает "
                                       L"компьютер"},
                       {L"/CLOSEAPPLICATIONS",
                        L"попросить программы комплекса, занявшие его файлы, закрыться (ждать до 30 с)"},
                       {L"/ALLOWDOWNGRADE", L"устанавливать и тогда, когда в папке уже установлен более новый выпуск"},
                       {L"/UNINSTALL", L"удаление комплекса (база данных, настройки и записи сохраняются); "
                                       L"с /SILENT или /VERYSILENT без вопросов"},
                       {L"/MSIPRODUCT={код}", L"запуск из пакета установки Windows Installer с этим кодом "
                                              L"продукта: в списке установленных программ остаётся только "
                                              L"запись пакета"},
                       {L"/? или /HELP", L"эта справка"}},
                      18) +
           L"\r\n"
           L"Коды завершения установки:\r\n"
           L"\r\n" +
           UsageTable({{L"0", L"установка завершена"},
                       {L"1", L"неверная командная строка"},
                       {L"2", L"не удалось создать папку установки, или в ней найдена ссылка "
                               L"(установка остановлена, через ссылку ничего не записано)"},
                       {L"3", L"ошибка при установке базы данных или её файлов"},
                       {L"4", L"ошибка резервной копии или сведений о версии"},
                       {L"5", L"другая ошибка"},
                       {L"6", L"файлы комплекса заняты другими программами, ничего не изменено"},
                       {L"10", L"установлен более новый выпуск, ничего не изменено"},
                       {L"11", L"установка завершена, но не все файлы резервных копий и программы обновления "
                               L"скопированы"},
                       {L"12", L"установка без вопросов не дождалась программы установки драйвера или "
                               L"сценария резервной копии (/PROGRAMTIMEOUT); программа не остановлена, "
                               L"установка не завершена"},
                       {L"13", L"комплекс установлен пакетом установки Windows Installer (код продукта "
                               L"в протоколе): обновляйте и удаляйте его пакетом; ничего не изменено"},
                       {L"112", L"недостаточно места на диске, ничего не изменено"},
                       {L"1618", L"уже выполняется установка или удаление комплекса"}},
                      4) +
           L"\r\n"
           L"Коды завершения удаления (/UNINSTALL):\r\n"
           L"\r\n" +
           UninstallExitCodes();
}

std::wstring UninstallUsageText()
{
    // A key column of 20 fits "/SILENT, /VERYSILENT".
    return L"Параметры программы удаления:\r\n"
           L"\r\n" +
           UsageTable({{L"/UNINSTALL", L"удаление комплекса (Uninstall.exe удаляет и без этого параметра)"},
                       {L"/SILENT, /VERYSILENT", L"удаление без вопросов и без окон"},
                       {L"/DIR=папка", L"папка комплекса (по умолчанию папка программы удаления или папка из "
                                       L"списка установленных программ)"},
                       {L"/LOG=файл", L"протокол удаления (UTF-8)"},
                       {L"/? или /HELP", L"эта справка"}},
                      20) +
           L"\r\n"
           L"База данных, настройки, журналы и записи обследований сохраняются.\r\n"
           L"\r\n"
           L"Коды завершения:\r\n"
           L"\r\n" +
           UninstallExitCodes();
}

std::wstring UninstallExitCodes()
{
    // Shared by both usage texts, so the uninstaller's codes read the same in each.
    return UsageTable({{L"0", L"удалено (или удалять нечего)"},
                       {L"1", L"неверная командная строка"},
                       {L"6", L"файл занят другой программой, ничего не удалено"},
                       {L"7", L"удаление отменено, ничего не удалено"},
                       {L"8", L"список установленных файлов повреждён, ничего не удалено"},
                       {L"9", L"удалено не полностью"},
                       {L"1618", L"уже выполняется установка или удаление"}},
                      4);
}
