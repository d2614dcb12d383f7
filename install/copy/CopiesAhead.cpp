#include "install/copy/CopiesAhead.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/SysError.h"
#include "framework/portable/Format.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// While a file is waited for, the hooks hear from the caller this often.
constexpr DWORD kWaitSliceMs = 10;

}  // namespace

struct TCopiesAhead::TState {
    struct TSlot {
        TFile File;
        std::wstring Temporary;
        bool Done = false;
        bool Copied = false;                 // the temporary holds the whole file, flushed
        unsigned long long Bytes = 0;
        std::wstring Failure, FailedPath;
        unsigned long FailureCode = 0;
        std::exception_ptr Error;
        bool Taken = false;
    };
    std::vector<TSlot> Slots;
    std::atomic<size_t> Next{0};
    std::atomic<bool> Cancel{false};
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::thread> Workers;

    // One file to its temporary name, its data on the disk; the result in its slot.
    void CopyOne(TSlot& slot)
    {
        TCopyHooks hooks;
        hooks.Failure = &slot.Failure;
        hooks.FailedPath = &slot.FailedPath;
        hooks.FailureCode = &slot.FailureCode;
        hooks.FlushData = true;
        // Only a stop asked for ends a copy early; the bytes are handed on when the file is taken.
        hooks.Chunk = [this, &slot](unsigned long long bytes) {
            slot.Bytes += bytes;
            return !Cancel.load();
        };
        hooks.InPlace = true;
        bool copied = false;
        std::exception_ptr error;
        try {
            copied = CopyToTemporary(slot.File.Source, slot.File.Destination, slot.Temporary, hooks);
        } catch (...) {
            // Raised again when the file is taken, as the copy in its turn raises it.
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(Lock);
        slot.Copied = copied;
        slot.Error = error;
        slot.Done = true;
        Changed.notify_all();
    }

    void Work()
    {
        for (;;) {
            const size_t index = Next++;
            if (index >= Slots.size()) return;
            TSlot& slot = Slots[index];
            if (Cancel) {
                std::lock_guard<std::mutex> guard(Lock);
                slot.Done = true;
                Changed.notify_all();
                continue;
            }
            CopyOne(slot);
        }
    }
};

TCopiesAhead::TCopiesAhead(std::vector<TFile> files, unsigned workers) : F(std::make_shared<TState>())
{
    F->Slots.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        F->Slots[i].File = std::move(files[i]);
        F->Slots[i].Temporary = DurablePartName(F->Slots[i].File.Destination);
    }
    if (workers == 0) workers = 1;
    if (workers > F->Slots.size()) workers = unsigned(F->Slots.size());
    try {
        for (unsigned i = 0; i < workers; ++i) F->Workers.emplace_back([state = F.get()] { state->Work(); });
    } catch (...) {
        // No thread to be had: what did start finishes the list; none at all, each file is
        // copied when it is taken.
        if (F->Workers.empty()) F->Next = F->Slots.size();
    }
}

TCopiesAhead::~TCopiesAhead()
{
    F->Cancel = true;
    for (std::thread& worker : F->Workers)
        if (worker.joinable()) worker.join();
    for (TState::TSlot& slot : F->Slots)
        if (!slot.Taken && slot.Copied) FsDeleteFile(slot.Temporary);
}

bool TCopiesAhead::Take(size_t index, const TCopyHooks& hooks)
{
    TState::TSlot& slot = F->Slots.at(index);
    slot.Taken = true;
    if (F->Workers.empty()) {
        return CopyFileThroughTemporary(slot.File.Source, slot.File.Destination, hooks);
    }
    {
        std::unique_lock<std::mutex> lock(F->Lock);
        const auto done = [&slot] { return slot.Done; };
        while (!F->Changed.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs), done)) {
            lock.unlock();
            const bool goOn = !hooks.Chunk || hooks.Chunk(0);
            lock.lock();
            if (!goOn) {
                F->Cancel = true;
                // The copy under way ends at its next chunk and removes its temporary file.
                F->Changed.wait(lock, done);
                lock.unlock();
                if (slot.Copied) FsDeleteFile(slot.Temporary);
                if (hooks.Failure) *hooks.Failure = L"";
                return false;
            }
        }
    }
    if (slot.Error) std::rethrow_exception(slot.Error);
    if (!slot.Copied) {
        // A copy the destructor's stop ended has no failure of its own: it was stopped.
        if (hooks.Failure) *hooks.Failure = slot.Failure;
        if (hooks.FailedPath) *hooks.FailedPath = slot.FailedPath;
        if (hooks.FailureCode) *hooks.FailureCode = slot.FailureCode;
        return false;
    }
    if (hooks.Chunk && !hooks.Chunk(slot.Bytes)) {
        FsDeleteFile(slot.Temporary);
        if (hooks.Failure) *hooks.Failure = L"";
        return false;
    }
    const DWORD code = PutTemporaryInPlace(slot.Temporary, slot.File.Destination);
    if (code == ERROR_SUCCESS) return true;
    FsDeleteFile(slot.Temporary);
    if (hooks.Failure)
        *hooks.Failure = FormatText(L"Cannot create file \"%s\". %s", {slot.File.Destination, SystemErrorText(code)});
    if (hooks.FailedPath) *hooks.FailedPath = slot.File.Destination;
    if (hooks.FailureCode) *hooks.FailureCode = code;
    return false;
}
