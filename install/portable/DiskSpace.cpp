/*
 * Works out the disk room a run needs on each volume and the messages that report a shortfall.
 * TSpaceTally adds up the files written to one volume in whole clusters. AddToVolume merges those
 * totals per volume root, FirstShortVolume compares each total plus the margin from SpaceNeeded
 * with the free room, and NoSpaceText formats the first short one. All additions stop at the
 * largest value instead of wrapping around.
 */
#include "install/portable/DiskSpace.h"

#include <limits>

namespace {

constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();

unsigned long long AddSaturating(unsigned long long a, unsigned long long b)
{
    // With a = kMax - 1 and b = 5, the sum would wrap, so kMax is returned.
    return a > kMax - b ? kMax : a + b;
}

wchar_t UpperLatin(wchar_t c)
{
    // Only ASCII letters are folded, which is enough for drive letters.
    return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
}

bool SameVolume(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperLatin(a[i]) != UpperLatin(b[i])) return false;
    return true;
}

}  // namespace

unsigned long long BytesOnVolume(unsigned long long bytes, unsigned long long cluster)
{
    if (cluster == 0) return bytes;
    if (bytes == 0) return cluster;
    // 5000 bytes on 4096-byte clusters take 2 clusters, so 8192 bytes; 0 bytes take one cluster.
    const unsigned long long clusters = bytes / cluster + (bytes % cluster ? 1 : 0);
    return clusters > kMax / cluster ? kMax : clusters * cluster;
}

void TSpaceTally::AddFile(unsigned long long bytes)
{
    FBytes = AddSaturating(FBytes, BytesOnVolume(bytes, FCluster));
    ++FFiles;
}

void TSpaceTally::Add(const TSpaceTally& other)
{
    FBytes = AddSaturating(FBytes, other.FBytes);
    FFiles += other.FFiles;
}

unsigned long long SpaceNeeded(unsigned long long written)
{
    // written is split at 100 so the product cannot overflow: for 1050 bytes this gives 10*5 +
    // 50*5/100 = 52, and then 1050 + 52 + 16 MiB.
    const unsigned long long percent = written / 100 * kSpaceMarginPercent + written % 100 * kSpaceMarginPercent / 100;
    return AddSaturating(AddSaturating(written, percent), kSpaceMarginFixed);
}

void AddToVolume(std::vector<TVolumeNeed>& volumes, const std::wstring& volume, unsigned long long written,
                 unsigned long long free)
{
    // A volume that is already listed keeps the free value from its first entry; later free values
    // are ignored.
    for (TVolumeNeed& known : volumes)
        if (SameVolume(known.Volume, volume)) {
            known.Written = AddSaturating(known.Written, written);
            return;
        }
    volumes.push_back({volume, written, free});
}

int FirstShortVolume(const std::vector<TVolumeNeed>& volumes)
{
    for (size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i].Free < SpaceNeeded(volumes[i].Written)) return int(i);
    return -1;
}

std::wstring MegabytesText(unsigned long long bytes, bool roundUp)
{
    const unsigned long long whole = bytes / kMebibyte;
    const unsigned long long rest = bytes % kMebibyte;
    if (whole < 100) {
        // Tenths of a megabyte, rounded the way asked; 99,95 MB and more rounded up shows whole.
        unsigned long long tenths = whole * 10 + rest * 10 / kMebibyte;
        if (roundUp && (rest * 10) % kMebibyte) ++tenths;
        if (tenths < 1000) return std::to_wstring(tenths / 10) + L"," + std::to_wstring(tenths % 10) + L" МБ";
    }
    return std::to_wstring(whole + (roundUp && rest ? 1 : 0)) + L" МБ";
}

std::wstring DriveNameOf(const std::wstring& volume)
{
    std::wstring name = volume;
    // "C:\" becomes "C:"; a lone "\" is kept as it is.
    if (name.size() > 1 && name.back() == L'\\') name.pop_back();
    return name;
}

std::wstring NoSpaceText(const TVolumeNeed& volume)
{
    return L"Недостаточно места на диске " + DriveNameOf(volume.Volume) + L". Нужно " +
           MegabytesText(SpaceNeeded(volume.Written), true) + L", свободно " + MegabytesText(volume.Free, false) +
           L". Ничего не изменено: освободите место на диске или выберите другую папку и запустите установку снова.";
}
