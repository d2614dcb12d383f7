#include "install/run/RunLogFile.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "framework/AnchoredTree.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/Format.h"
#include "framework/portable/IniText.h"
#include "framework/portable/PathParts.h"

namespace {

// Opens the log file for writing, never through a link anywhere on its way: its folder is opened
// from the drive's root down, each folder relative to its checked parent (framework/AnchoredTree.h),
// and the file relative to that folder, checked before it is emptied. A log in a drive's root is
// checked alone (nothing above it can be a link). `why` names the link where one refuses it.
HANDLE OpenLogFile(const std::wstring& path, std::wstring& why)
{
    why.clear();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD need = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (need == 0) return INVALID_HANDLE_VALUE;
        if (need < full.size()) {
            full.resize(need);
            break;
        }
        full.resize(need + 1);
    }
    const std::wstring folder = FolderPart(full), name = NamePart(full);
    if (folder.empty() || name.empty()) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const bool driveRoot = folder.size() == 3 && folder[1] == L':';
    const bool shareRoot = folder.compare(0, 2, L"\\\\") == 0 &&
                           std::count(folder.begin(), folder.end(), L'\\') <= 4;
    if (driveRoot || shareRoot)
        return CreateFileNoLink(full, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, why);
    unsigned long code = 0;
    TTreeRefusal refusal;
    std::unique_ptr<TAnchoredTree> tree = TAnchoredTree::Open(folder, false, code, refusal);
    if (!tree) {
        if (refusal.Refused()) {
            why = refusal.Path + L": " + refusal.Why;
            code = ERROR_CANT_ACCESS_FILE;
        }
        ::SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = tree->OpenFile(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE && tree->Refusal().Refused()) {
        why = tree->Refusal().Path + L": " + tree->Refusal().Why;
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
    }
    return file;
}

}  // namespace

TRunLogFile::TRunLogFile(const std::wstring& path)
{
    if (path.empty()) return;
    // Never through a link: the run may have administrator rights, and the folder of the log may be
    // one that others can change. A path through a link, a file that is one or has another hard
    // link is a bad value of /LOG.
    std::wstring linked;
    FFile.Reset(OpenLogFile(path, linked));
    if (!FFile) {
        FOpenError = FormatText(L"Cannot create file \"%s\". %s",
                                {path, linked.empty() ? SystemErrorText(::GetLastError()) : linked});
        FFile.Reset();
        return;
    }
    Write(L"\xFEFF");
}

std::wstring TRunLogFile::Stamp() const
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    wchar_t text[32];
    ::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
               st.wSecond);
    return text;
}

void TRunLogFile::Write(const std::wstring& text)
{
    if (!FFile) return;
    const std::string bytes = EncodeUtf8(text);
    DWORD written = 0;
    ::WriteFile(FFile.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

void TRunLogFile::EndOpenLine()
{
    if (FOpenLine < 0) return;
    Write(L"\r\n");
    FOpenLine = -1;
}

void TRunLogFile::Line(const std::wstring& line)
{
    EndOpenLine();
    FLines.Line(line);
    Write(Stamp() + line + L"\r\n");
}

void TRunLogFile::StepBegun(int step, const std::wstring& what)
{
    EndOpenLine();
    // The line stays open in the file until its step's end or the next line.
    FOpenLine = FLines.Begun(step, what);
    Write(Stamp() + FLines.Lines()[size_t(FOpenLine)]);
}

void TRunLogFile::StepEnded(int step, TStepEnd end, const std::wstring& why)
{
    const int line = FLines.Ended(step, end, why);
    if (line < 0) return;
    if (line == FOpenLine) {
        Write(StepEndText(end, why) + L"\r\n");
        FOpenLine = -1;
    } else {
        EndOpenLine();
        Write(Stamp() + FLines.Lines()[size_t(line)] + L"\r\n");
    }
}

void TRunLogFile::Note(const std::wstring& text)
{
    EndOpenLine();
    Write(Stamp() + text + L"\r\n");
}

void TRunLogFile::NoteError(const std::wstring& text) { Note(L"Ошибка: " + text); }

void TRunLogFile::NoteResult(TRunKind kind, TRunOutcome outcome, int exitCode)
{
    Note(ResultLine(kind, outcome, exitCode));
}

std::wstring ResultLine(TRunKind kind, TRunOutcome outcome, int exitCode)
{
    const bool installation = kind == TRunKind::Installation;
    const wchar_t* what = L"";
    switch (outcome) {
    case TRunOutcome::Complete: what = installation ? L"установка завершена" : L"удаление завершено"; break;
    case TRunOutcome::CompleteWithErrors:
        what = installation ? L"установка завершена с ошибками" : L"удаление завершено с ошибками";
        break;
    case TRunOutcome::Incomplete: what = installation ? L"установка не завершена" : L"удаление не завершено"; break;
    case TRunOutcome::NothingChanged: what = installation ? L"установка не выполнена" : L"удаление не выполнено"; break;
    case TRunOutcome::NotRun: what = installation ? L"установка не выполнялась" : L"удаление не выполнялось"; break;
    }
    return std::wstring(L"Результат: ") + what + L"; код завершения " + std::to_wstring(exitCode);
}

namespace {

// The answer to a question in the run's words.
std::wstring AnswerNote(TRunQuestion question, bool yes)
{
    switch (question) {
    case TRunQuestion::InstallDriver:
        return yes ? L"Драйвер интерфейсного блока устанавливается" : L"Драйвер интерфейсного блока не устанавливается";
    case TRunQuestion::InstallOlderRelease:
        return yes ? L"Более старый выпуск устанавливается поверх нового"
                   : L"Установленный более новый выпуск не заменяется";
    case TRunQuestion::Uninstall:
        return yes ? L"Удаление подтверждено" : L"Удаление не подтверждено";
    }
    return yes ? L"Ответ: \"Yes\"" : L"Ответ: \"No\"";
}

// An error as the log file keeps it: the text the box shows, and beside it the file or folder it
// concerns and the system's reason, where the text does not name them already (the box keeps the
// words it has; the log is where an administrator looks for the cause).
std::wstring LoggedErrorText(const TRunError& error)
{
    std::wstring text = error.Text;
    const bool named = !error.Item.empty() && error.Text.find(error.Item) == std::wstring::npos;
    const std::wstring reason = error.Code ? SystemErrorText(error.Code) : std::wstring();
    const bool explained = error.Code && (reason.empty() || error.Text.find(reason) == std::wstring::npos);
    if (named) text += L" " + error.Item;
    if (explained)
        text += (named ? L": " : L" ") + (reason.empty() ? std::wstring() : reason + L" ") + L"(код " +
                std::to_wstring(error.Code) + L")";
    return text;
}

const wchar_t* AnswerText(TErrorAnswer answer)
{
    switch (answer) {
    case TErrorAnswer::Stop: return L"Ответ: остановить";
    case TErrorAnswer::Ignore: return L"Ответ: пропустить и продолжить";
    case TErrorAnswer::Retry: return L"Ответ: повторить";
    }
    return L"";
}

}  // namespace

void TLoggedUI::OnLogLine(const std::wstring& line)
{
    if (FFile) FFile->Line(line);
    TRunUIRelay::OnLogLine(line);
}

void TLoggedUI::OnStepBegun(int step, const std::wstring& what)
{
    if (FFile) FFile->StepBegun(step, what);
    TRunUIRelay::OnStepBegun(step, what);
}

void TLoggedUI::OnStepEnded(int step, TStepEnd end, const std::wstring& why)
{
    if (FFile) FFile->StepEnded(step, end, why);
    TRunUIRelay::OnStepEnded(step, end, why);
}

bool TLoggedUI::OnQuestion(TRunQuestion question, const std::wstring& text)
{
    const bool yes = TRunUIRelay::OnQuestion(question, text);
    if (FFile) FFile->Note(AnswerNote(question, yes));
    return yes;
}

TErrorAnswer TLoggedUI::OnError(const TRunError& error)
{
    TErrorAnswer answer = TRunUIRelay::OnError(error);
    if (!error.Allows(answer)) answer = error.Recommended;
    if (FFile) {
        FFile->NoteError(LoggedErrorText(error));
        // The answer, where there was a choice.
        if (error.CanIgnore || error.CanRetry) FFile->Note(AnswerText(answer));
    }
    return answer;
}

void TLoggedUI::OnNote(const std::wstring& text)
{
    if (FFile) FFile->Note(text);
    TRunUIRelay::OnNote(text);
}
