// The backup folder choice: the date key of a folder path, the sorted listing, the newest entry
// and the release level it gives.
//
// Input: folder paths separated by zero bytes (the first byte chooses the comparison's letter
// case rule).
//
// Properties:
// - a date key is the last six characters, DDMMYY read as the number YYMMDD, or the conversion
//   error naming the rearranged characters when they are not six digits;
// - sorting keeps every entry, orders them by the comparison and keeps equal ones in their order;
// - the choice fails with the list error for an empty list and with the conversion error when any
//   entry has no key, and otherwise is the first entry with the greatest key;
// - the release level is the name after the last backslash without its first character.
#include "framework/portable/Error.h"
#include "install/portable/BackupChoice.h"
#include "tests/fuzz/FuzzInput.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

std::wstring Rearranged(const std::wstring& path)
{
    std::wstring tail = path.size() > 6 ? path.substr(path.size() - 6) : path;
    std::wstring key;
    for (size_t from : {4, 2, 0})
        if (from < tail.size()) key += tail.substr(from, 2);
    return key;
}

std::optional<long long> ModelKey(const std::wstring& path)
{
    const std::wstring key = Rearranged(path);
    if (key.size() != 6) return std::nullopt;
    long long value = 0;
    for (wchar_t c : key) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// Comparison of the listing: by character code, or with ASCII letters folded.
int Compare(const std::wstring& a, const std::wstring& b, bool fold)
{
    auto f = [&](wchar_t c) { return fold && c >= L'a' && c <= L'z' ? wchar_t(c - 32) : c; };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (f(a[i]) != f(b[i])) return f(a[i]) < f(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const bool fold = in.Byte() & 1;
    std::vector<std::wstring> folders;
    for (std::string_view rest = in.Rest(); !rest.empty() && folders.size() < 64;) {
        size_t zero = rest.find('\0');
        folders.push_back(WideFromBytes(rest.substr(0, zero), true));
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }

    bool allKeys = true;
    for (const std::wstring& f : folders) {
        const std::optional<long long> expected = ModelKey(f);
        allKeys = allKeys && expected.has_value();
        try {
            const long long key = BackupDateKey(f);
            FUZZ_CHECK(expected == key && key >= 0 && key <= 999999);
        } catch (const EConvertError& e) {
            FUZZ_CHECK(!expected && e.Message() == L"'" + Rearranged(f) + L"' is not a valid integer value");
        }

        const std::wstring level = ReleaseLevelOf(f);
        const size_t slash = f.rfind(L'\\');
        const std::wstring own = slash == std::wstring::npos ? f : f.substr(slash + 1);
        FUZZ_CHECK(level == (own.empty() ? own : own.substr(1)));
    }

    auto compare = [&](const std::wstring& a, const std::wstring& b) { return Compare(a, b, fold); };
    std::vector<std::wstring> sorted = folders;
    SortBackupFolders(sorted, compare);
    std::vector<std::wstring> a = folders, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    FUZZ_CHECK(a == b);
    for (size_t i = 1; i < sorted.size(); ++i) {
        FUZZ_CHECK(compare(sorted[i - 1], sorted[i]) <= 0);
        if (compare(sorted[i - 1], sorted[i]) == 0) {
            // Equal entries keep the order of the listing.
            auto first = std::find(folders.begin(), folders.end(), sorted[i - 1]);
            auto last = std::find_if(folders.rbegin(), folders.rend(), [&](const std::wstring& f) { return f == sorted[i]; });
            FUZZ_CHECK(first != folders.end() && last != folders.rend());
            FUZZ_CHECK(first - folders.begin() <= folders.rend() - last - 1);
        }
    }

    try {
        const std::wstring chosen = ChooseNewestBackup(sorted);
        FUZZ_CHECK(!sorted.empty() && allKeys);
        size_t best = 0;
        for (size_t i = 1; i < sorted.size(); ++i)
            if (*ModelKey(sorted[i]) > *ModelKey(sorted[best])) best = i;
        FUZZ_CHECK(chosen == sorted[best]);
    } catch (const EListError& e) {
        FUZZ_CHECK(sorted.empty() && e.Message() == L"List index out of bounds (0)");
    } catch (const EConvertError&) {
        FUZZ_CHECK(!allKeys);
    }
    return 0;
}
