#include "install/steps/DatabaseDeploy.h"

#include "framework/AnchoredTree.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"

#include "install/copy/CopiesAhead.h"
#include "install/copy/FileOps.h"
#include "install/copy/ParallelCopy.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace {

const wchar_t* const kRuntimeSetA[] = {
    L"aliases.conf", L"firebird.conf", L"fbclient.Dll", L"ib_util.Dll", L"icudt30.Dll", L"icuin30.Dll",
    L"icuuc30.Dll",  L"msvcp80.Dll",   L"msvcr80.Dll",  L"firebird.msg", L"gbak.exe",  L"gds32.dll",
};
const wchar_t* const kRuntimeSetB[] = {
    L"aliases.conf", L"firebird.conf", L"fbclient.Dll", L"ib_util.Dll", L"icudt30.Dll",
    L"icuin30.Dll",  L"icuuc30.Dll",   L"msvcp71.Dll",  L"msvcr71.Dll", L"firebird.msg",
};
const wchar_t* const kIntlFiles[] = {L"fbintl.conf", L"fbintl.dll"};
const wchar_t* const kUdfFiles[] = {L"fbudf.dll", L"ib_udf.dll", L"fbudf.sql", L"ib_udf.sql", L"ib_udf2.sql"};
const wchar_t* const kFunctionLibraries[] = {L"Varsel.Dll", L"Tekmo.Dll", L"Orvant.Dll", L"Quelby.Dll"};

int OpenCopyLine(const TInstallContext& ctx, const std::wstring& name)
{
    int line = BeginStep(ctx, L"Копирование файла " + name);
    if (ctx.Progress) ctx.Progress->Copied(0, name);
    return line;
}

// What a failed copy reported: the text, the file and the system's code.
struct TCopyFailure {
    std::wstring Text;
    std::wstring Path;
    unsigned long Code = 0;
};

TCopyHooks Hooks(const TInstallContext& ctx, const std::wstring& name, TCopyFailure& failure)
{
    TCopyHooks hooks;
    if (ctx.Progress) hooks.Chunk = [&ctx, name](unsigned long long bytes) { return ctx.Progress->Copied(bytes, name); };
    hooks.Failure = &failure.Text;
    hooks.FailedPath = &failure.Path;
    hooks.FailureCode = &failure.Code;
    return hooks;
}

// The error of a failed copy: trying again can help (a medium taken out and put back, room made
// on the disk); going on only where the run can do without the file.
TRunError CopyError(const TCopyFailure& failure, TErrorAnswer recommended)
{
    TRunError error;
    error.Text = failure.Text;
    error.Item = failure.Path;
    error.Code = failure.Code;
    error.CanIgnore = recommended == TErrorAnswer::Ignore;
    error.CanRetry = true;
    error.Recommended = recommended;
    return error;
}

// One copy step: the open line, the copy, the suffix. A failed transfer is reported with the
// file, the system's reason and the run's recommendation (stop, or for a file the run can do
// without, go on); the step follows the answer: the copy again on a new line, the next file, or
// false to stop.
// `first` makes the first try (a copy made ahead, taken in its turn); a try again copies afresh.
bool CopyStep(const TInstallContext& ctx, const std::wstring& name, const std::wstring& source,
              const std::wstring& destination, TErrorAnswer recommended,
              const std::function<bool(const TCopyHooks&)>& first)
{
    for (bool again = false;; again = true) {
        int line = OpenCopyLine(ctx, name);
        TCopyFailure failure;
        // Through a temporary name: a file the update replaces is the old one or the new one, whole,
        // whenever the run is ended (a kill, a power cut), never a part of the new one.
        const TCopyHooks hooks = Hooks(ctx, name, failure);
        bool copied = again ? CopyFileThroughTemporary(source, destination, hooks) : first(hooks);
        EndStep(ctx, line, copied ? TStepEnd::Done : TStepEnd::Failed);
        if (copied) return true;
        // A copy stopped on request has no failure text: that is no error, the run just ends.
        if (failure.Text.empty()) return recommended == TErrorAnswer::Ignore;
        const TErrorAnswer answer = ReportError(ctx, CopyError(failure, recommended));
        if (answer != TErrorAnswer::Retry) return answer == TErrorAnswer::Ignore;
    }
}

// One copy of the runtime step.
struct TRuntimeCopy {
    const wchar_t* Name;
    std::wstring Source, Destination;
    TErrorAnswer Recommended;   // after a failure: stop, or (a function library) go on
};

// The step's copies in their order: the runtime set, its intl and udf files, the function libraries.
std::vector<TRuntimeCopy> RuntimeCopies(const TInstallContext& ctx)
{
    const std::wstring& dest = ctx.InstallDir;
    const std::wstring runtimeSource = ctx.SourceDir + L"Firebird\\";
    std::vector<TRuntimeCopy> copies;
    auto add = [&copies](const auto& names, const std::wstring& from, const std::wstring& to, TErrorAnswer answer) {
        for (const wchar_t* name : names) copies.push_back({name, from + name, to + name, answer});
    };
    if (ctx.RuntimeSet == 0) add(kRuntimeSetA, runtimeSource, dest, TErrorAnswer::Stop);
    else add(kRuntimeSetB, runtimeSource, dest, TErrorAnswer::Stop);
    add(kIntlFiles, runtimeSource + L"intl\\", dest + L"intl\\", TErrorAnswer::Stop);
    add(kUdfFiles, runtimeSource + L"udf\\", dest + L"udf\\", TErrorAnswer::Stop);
    // A failed library is marked in the log and the next one is copied all the same, unless the
    // answer to the error is to stop.
    add(kFunctionLibraries, ctx.SourceDir + L"UDF\\", dest + L"udf\\", TErrorAnswer::Ignore);
    return copies;
}

// The runtime of the database engine, its intl and udf files and the function libraries; false
// when a failure ended the step.
bool CopyRuntime(const TInstallContext& ctx)
{
    const std::vector<TRuntimeCopy> copies = RuntimeCopies(ctx);
    // The files the step writes, told at once to what keeps the run's changes (one record for all).
    std::vector<std::wstring> files;
    for (const TRuntimeCopy& copy : copies) files.push_back(copy.Destination);
    FsBeforeWrites(files);
    // The files of one folder are copied ahead together; the intl and udf folders are made as
    // their first file comes.
    const unsigned workers = ParallelPlanFor(ctx.SourceDir + L"Firebird").Readers;
    std::unique_ptr<TCopiesAhead> ahead;
    size_t first = 0;   // the index of the first file of the folder copied ahead
    for (size_t i = 0; i < copies.size(); ++i) {
        const std::wstring folder = FolderPart(copies[i].Destination);
        if (!ahead || !SameName(folder, FolderPart(copies[first].Destination))) {
            ahead.reset();
            if (!SameName(folder, ctx.InstallDir)) EnsureFolder(folder);
            std::vector<TCopiesAhead::TFile> group;
            for (size_t j = i; j < copies.size() && SameName(FolderPart(copies[j].Destination), folder); ++j)
                group.push_back({copies[j].Source, copies[j].Destination});
            // From an optical drive one worker: it reads the files in their order, as the step would.
            ahead = std::make_unique<TCopiesAhead>(std::move(group), workers);
            first = i;
        }
        const TRuntimeCopy& copy = copies[i];
        auto take = [&ahead, index = i - first](const TCopyHooks& hooks) { return ahead->Take(index, hooks); };
        if (!CopyStep(ctx, copy.Name, copy.Source, copy.Destination, copy.Recommended, take)) return false;
    }
    return true;
}

}  // namespace

namespace {

// "DTAfb\" made where it is missing (a try again while the person asks for it); false when it
// could not be made.
bool MakeDatabaseFolder(const TInstallContext& ctx, const std::wstring& databaseFolder)
{
    if (FolderExists(databaseFolder)) return true;
    if (!MakeFolderAsking(ctx.UI, databaseFolder, L"Ошибка при создании каталога <DTAfb>!")) {
        LogLine(ctx, L"Ошибка при создании каталога <DTAfb>!");
        return false;
    }
    LogLine(ctx, L"Каталог <DTAfb> создан...");
    return true;
}

// The template goes in only where no database is: an installation over an existing one keeps the
// clinic's records. Its copy goes through a temporary name: one that fails or is interrupted (a
// full disk, the program ended) never leaves a truncated database that a later installation would
// keep; its flush and rename are left to `pending`. False when the run is to stop.
bool StartTemplateCopy(const TInstallContext& ctx, const std::wstring& database, std::unique_ptr<TPendingRename>& pending)
{
    if (FileExists(database)) {
        // A temporary copy that an interrupted run of an earlier release left beside the database
        // goes (the run's own partial copies are swept at its start with the folders it writes).
        FsDeleteFile(database + L".part");
        int line = OpenCopyLine(ctx, L"Q12.FDB");
        EndStep(ctx, line, TStepEnd::Skipped, L"база данных сохранена");
        return true;
    }
    for (;;) {
        int line = OpenCopyLine(ctx, L"Q12.FDB");
        TCopyFailure failure;
        pending = StartCopyThroughTemporary(ctx.SourceDir + L"DTAfb\\Q12.FDB", database, Hooks(ctx, L"Q12.FDB", failure));
        EndStep(ctx, line, pending ? TStepEnd::Done : TStepEnd::Failed);
        if (pending) return true;
        if (failure.Text.empty() || ReportError(ctx, CopyError(failure, TErrorAnswer::Stop)) != TErrorAnswer::Retry)
            return false;
    }
}

// The template's data on the disk and under its name. A flush or rename that fails (rare: the
// data is written already) gets a line of its own and ends the run.
bool FinishTemplateCopy(const TInstallContext& ctx, std::unique_ptr<TPendingRename>& pending)
{
    if (!pending) return true;
    TCopyFailure failure;
    const bool renamed = pending->Finish(Hooks(ctx, L"Q12.FDB", failure));
    pending.reset();
    if (!renamed) {
        // The temporary file is gone with the failure: only stopping is left to answer.
        EndStep(ctx, BeginStep(ctx, L"Копирование файла Q12.FDB"), TStepEnd::Failed);
        TRunError error = CopyError(failure, TErrorAnswer::Stop);
        error.CanRetry = false;
        ReportError(ctx, error);
    }
    return renamed;
}

}  // namespace

bool DeployDatabaseAndRuntime(const TInstallContext& ctx)
{
    const std::wstring databaseFolder = ctx.InstallDir + L"DTAfb\\";
    if (!MakeDatabaseFolder(ctx, databaseFolder)) return false;
    std::unique_ptr<TPendingRename> pending;
    if (!StartTemplateCopy(ctx, databaseFolder + L"Q12.FDB", pending)) return false;
    // The template's data goes to the disk and takes its name while the runtime is copied; the
    // step ends only when both are done, whichever way it ends.
    bool runtimeCopied = false;
    try {
        runtimeCopied = CopyRuntime(ctx);
    } catch (...) {
        FinishTemplateCopy(ctx, pending);
        throw;
    }
    return FinishTemplateCopy(ctx, pending) && runtimeCopied;
}

std::vector<unsigned long long> DatabaseAndRuntimeFileSizes(const TInstallContext& ctx)
{
    const std::wstring& src = ctx.SourceDir;
    const std::wstring runtime = src + L"Firebird\\";
    std::vector<unsigned long long> sizes;
    if (!FileExists(ctx.InstallDir + L"DTAfb\\Q12.FDB")) sizes.push_back(FileSizeOf(src + L"DTAfb\\Q12.FDB"));
    if (ctx.RuntimeSet == 0)
        for (const wchar_t* name : kRuntimeSetA) sizes.push_back(FileSizeOf(runtime + name));
    else
        for (const wchar_t* name : kRuntimeSetB) sizes.push_back(FileSizeOf(runtime + name));
    for (const wchar_t* name : kIntlFiles) sizes.push_back(FileSizeOf(runtime + L"intl\\" + name));
    for (const wchar_t* name : kUdfFiles) sizes.push_back(FileSizeOf(runtime + L"udf\\" + name));
    for (const wchar_t* name : kFunctionLibraries) sizes.push_back(FileSizeOf(src + L"UDF\\" + name));
    return sizes;
}

unsigned long long DatabaseAndRuntimeBytes(const TInstallContext& ctx)
{
    unsigned long long total = 0;
    for (unsigned long long size : DatabaseAndRuntimeFileSizes(ctx)) total += size;
    return total;
}

std::vector<std::wstring> DeployedFileNames(int runtimeSet)
{
    std::vector<std::wstring> names{L"DTAfb\\Q12.FDB"};
    if (runtimeSet == 0)
        for (const wchar_t* name : kRuntimeSetA) names.emplace_back(name);
    else
        for (const wchar_t* name : kRuntimeSetB) names.emplace_back(name);
    for (const wchar_t* name : kIntlFiles) names.push_back(std::wstring(L"intl\\") + name);
    for (const wchar_t* name : kUdfFiles) names.push_back(std::wstring(L"udf\\") + name);
    for (const wchar_t* name : kFunctionLibraries) names.push_back(std::wstring(L"udf\\") + name);
    return names;
}
