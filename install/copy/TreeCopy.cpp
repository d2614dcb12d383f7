// A folder tree copied: listed on the calling thread, its files copied on workers.
#include "install/copy/TreeCopy.h"

#include "install/copy/FileOps.h"

namespace {

// Lists what a tree copy does, in the order it does it: at each level the folder itself, its
// files, then its subfolders (hidden and system ones not entered).
void ListTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks,
              std::vector<TParallelEntry>& entries)
{
    entries.push_back({L"", destination, L"", 0});
    ForEachFile(source, [&](const std::wstring& name, unsigned long long size) {
        if (hooks.Skip && hooks.Skip(source + L"\\" + name)) return;
        entries.push_back({source + L"\\" + name, destination + L"\\" + name, name, size});
    });
    ForEachSubfolder(source, [&](const std::wstring& name) {
        ListTree(source + L"\\" + name, destination + L"\\" + name, hooks, entries);
    });
}

}  // namespace

std::vector<TParallelEntry> ListFolderTree(const std::wstring& source, const std::wstring& destination,
                                           const TCopyHooks& hooks)
{
    std::vector<TParallelEntry> entries;
    ListTree(source, destination, hooks, entries);
    return entries;
}

namespace {

bool CopyTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    // The destination exists whatever follows, also when the source is missing.
    ForceFolders(destination);
    const std::vector<TParallelEntry> entries = ListFolderTree(source, destination, hooks);
    std::vector<TParallelFailure> failures;
    const bool goOn = CopyInParallel(entries, ParallelPlanFor(source), hooks, &failures);
    if (hooks.NotCopied)
        for (const TParallelFailure& failure : failures) hooks.NotCopied(failure.Destination, failure.Code);
    return goOn;
}

}  // namespace

void CopyFolderTree(const std::wstring& source, const std::wstring& destination)
{
    CopyTree(source, destination, TCopyHooks{});
}

bool CopyFolderTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    return CopyTree(source, destination, hooks);
}
