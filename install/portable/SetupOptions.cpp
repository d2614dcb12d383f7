#include "install/portable/SetupOptions.h"

#include "framework/portable/Format.h"
#include "install/portable/PathRules.h"

namespace {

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
    path = WithTrailingBackslash(path);
    if (IsRootPath(path)) {
        options.Error = L"Программу нелзя устанавливать в корневой каталог!";
        return false;
    }
    if (!IsFullPath(path)) {
        options.Error = L"Путь установки должен быть полным (например C:\\Holter): " + path;
        return false;
    }
    options.Dir = path;
    options.DirGiven = true;
    return true;
}

}  // namespace

bool IsFullPath(const std::wstring& path)
{
    const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
                       path.find(L'\\', 2) != std::wstring::npos;
    return drive || share;
}

TSetupOptions ParseSetupOptions(const std::vector<std::wstring>& args)
{
    TSetupOptions options;
    // The first refusal is kept; the rest of the line is still read, so that /LOG and the mode
    // are known when the reason is to be written.
    std::wstring firstError;
    auto refuse = [&](const std::wstring& text) {
        if (firstError.empty()) firstError = text;
    };
    for (const std::wstring& arg : args) {
        options.Error.clear();
        if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) {
            refuse(L"Неизвестный параметр: " + arg);
            continue;
        }
        const size_t equals = arg.find(L'=');
        const std::wstring name = UpperAscii(arg.substr(1, equals == std::wstring::npos ? std::wstring::npos : equals - 1));
        const bool hasValue = equals != std::wstring::npos;
        const std::wstring value = hasValue ? arg.substr(equals + 1) : std::wstring();
        const bool flag = name == L"SILENT" || name == L"VERYSILENT" || name == L"NODRIVER" || name == L"?" ||
                          name == L"HELP" || name == L"UNINSTALL" || name == L"CLEANUP" ||
                          name == L"CLOSEAPPLICATIONS" || name == L"ALLOWDOWNGRADE";
        if (flag && hasValue) {
            refuse(L"Параметр /" + name + L" не принимает значения: " + arg);
            continue;
        }
        if (name == L"SILENT") {
            if (options.Mode != TSetupMode::VerySilent) options.Mode = TSetupMode::Silent;
        } else if (name == L"VERYSILENT") {
            options.Mode = TSetupMode::VerySilent;
        } else if (name == L"NODRIVER") {
            options.NoDriver = true;
        } else if (name == L"UNINSTALL") {
            options.Uninstall = true;
        } else if (name == L"CLEANUP") {
            options.Cleanup = true;
        } else if (name == L"CLOSEAPPLICATIONS") {
            options.CloseApplications = true;
        } else if (name == L"ALLOWDOWNGRADE") {
            options.AllowDowngrade = true;
        } else if (name == L"?" || name == L"HELP") {
            options.Help = true;
        } else if (name == L"DIR" || name == L"TYPE" || name == L"LOG") {
            if (!hasValue) {
                refuse(L"Параметр /" + name + L" требует значения: /" + name + L"=...");
                continue;
            }
            if (name == L"DIR") {
                if (!SetDir(options, value)) refuse(options.Error);
            } else if (name == L"TYPE") {
                const std::wstring type = TrimControl(value);
                if (type.size() != 1 || type[0] < L'1' || type[0] > L'4') {
                    refuse(L"Неверный тип регистратора (допустимо 1, 2, 3 или 4): " + value);
                    continue;
                }
                options.Type = type[0] - L'0';
            } else {
                const std::wstring file = TrimControl(value);
                if (file.empty()) {
                    refuse(L"Не указан файл протокола: " + arg);
                    continue;
                }
                options.LogFile = file;
            }
        } else {
            refuse(L"Неизвестный параметр: " + arg);
            continue;
        }
    }
    if (options.Cleanup && !options.Uninstall) refuse(L"Параметр /CLEANUP допустим только с /UNINSTALL");
    if (!options.Help && !options.Uninstall && options.Mode != TSetupMode::Interactive && options.Type < 0)
        refuse(L"Для установки без вопросов нужен тип регистратора: /TYPE=1..4");
    options.Error = firstError;
    return options;
}

std::wstring SetupUsageText()
{
    return L"Параметры программы установки:\r\n"
           L"\r\n"
           L"/SILENT\tустановка без вопросов: видна только страница хода установки, окно закрывается само\r\n"
           L"/VERYSILENT\tустановка без окон\r\n"
           L"/DIR=папка\tпапка установки (по умолчанию C:\\Holter)\r\n"
           L"/TYPE=1..4\tтип регистратора (обязателен с /SILENT и /VERYSILENT)\r\n"
           L"/NODRIVER\tне устанавливать драйвер интерфейсного блока\r\n"
           L"/LOG=файл\tпротокол установки (UTF-8)\r\n"
           L"/CLOSEAPPLICATIONS\tпопросить программы комплекса, занявшие его файлы, закрыться (ждать до 30 с)\r\n"
           L"/ALLOWDOWNGRADE\tустанавливать и тогда, когда в папке уже установлен более новый выпуск\r\n"
           L"/UNINSTALL\tудаление комплекса (база данных, настройки и записи сохраняются); "
           L"с /SILENT или /VERYSILENT без вопросов\r\n"
           L"/? или /HELP\tэта справка\r\n"
           L"\r\n"
           L"Коды завершения: 0 установка завершена; 1 неверная командная строка; "
           L"2 не удалось создать папку установки; 3 ошибка при установке базы данных или её файлов; "
           L"4 ошибка резервной копии или сведений о версии; 5 другая ошибка; "
           L"6 файлы комплекса заняты другими программами, ничего не изменено; "
           L"10 установлен более новый выпуск, ничего не изменено; "
           L"11 установка завершена, но не все файлы резервных копий и программы обновления скопированы; "
           L"1618 уже выполняется установка или удаление комплекса. "
           L"Удаление: 0 удалено; 6 файл занят другой программой, ничего не удалено; 7 удаление отменено; "
           L"8 список установленных файлов повреждён, ничего не удалено; 9 удалено не полностью; "
           L"1618 уже выполняется установка или удаление.";
}

std::wstring UninstallUsageText()
{
    return L"Параметры программы удаления:\r\n"
           L"\r\n"
           L"/UNINSTALL\tудаление комплекса (Uninstall.exe удаляет и без этого параметра)\r\n"
           L"/SILENT, /VERYSILENT\tудаление без вопросов и без окон\r\n"
           L"/DIR=папка\tпапка комплекса (по умолчанию папка программы удаления или папка "
           L"из списка установленных программ)\r\n"
           L"/LOG=файл\tпротокол удаления (UTF-8)\r\n"
           L"/? или /HELP\tэта справка\r\n"
           L"\r\n"
           L"База данных, настройки, журналы и записи обследований сохраняются.\r\n"
           L"\r\n"
           L"Коды завершения: 0 удалено (или удалять нечего); 1 неверная командная строка; "
           L"6 файл занят другой программой, ничего не удалено; 7 удаление отменено, ничего не удалено; "
           L"8 список установленных файлов повреждён, ничего не удалено; 9 удалено не полностью; "
           L"1618 уже выполняется установка или удаление.";
}
