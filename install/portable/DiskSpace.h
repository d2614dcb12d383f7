#pragma once
// The room a run needs on a volume before it changes anything (platform-free): what it will
// write, counted as the volume stores it, plus a margin, against what the volume has free; and
// the text that says it when the room is too little.
//
// The count is conservative on purpose: a file the run replaces frees its old bytes only after
// the new copy is complete (the copy goes through a temporary name), so every new file counts
// whole, and what it replaces counts as nothing.
#include <string>
#include <vector>

inline constexpr unsigned long long kMebibyte = 1024ULL * 1024ULL;

// The margin on top of what the run writes: 5 % of it and 16 MiB, for what is not counted (the
// folders' own records, the file system's growth, the log, the system's temporary files) and for
// other programs that write to the volume meanwhile.
inline constexpr unsigned long long kSpaceMarginFixed = 16 * kMebibyte;
inline constexpr unsigned long long kSpaceMarginPercent = 5;

// What a file of `bytes` takes on a volume with clusters of `cluster` bytes: whole clusters, and
// at least one (a file's entry grows its folder too). A cluster of 0 counts bytes as they are.
unsigned long long BytesOnVolume(unsigned long long bytes, unsigned long long cluster);

// What the run writes on one volume: every file counted in whole clusters.
class TSpaceTally {
public:
    explicit TSpaceTally(unsigned long long cluster = 0) : FCluster(cluster) {}
    void AddFile(unsigned long long bytes);
    void Add(const TSpaceTally& other);
    unsigned long long Bytes() const { return FBytes; }
    unsigned long long Files() const { return FFiles; }
    unsigned long long Cluster() const { return FCluster; }

private:
    unsigned long long FCluster = 0;
    unsigned long long FBytes = 0;
    unsigned long long FFiles = 0;
};

// What the volume must have free for a run that writes `written` bytes: those and the margin
// (saturating, never wrapping round).
unsigned long long SpaceNeeded(unsigned long long written);

// One volume the run writes to: its root (as the system names it, e.g. "C:\\"), what the run
// writes there and what the volume has free for this user.
struct TVolumeNeed {
    std::wstring Volume;
    unsigned long long Written = 0;
    unsigned long long Free = 0;
};

// Adds `written` bytes to the volume's entry (volumes compared without regard to the case of
// Latin letters), or appends a new entry in the order volumes are first named.
void AddToVolume(std::vector<TVolumeNeed>& volumes, const std::wstring& volume, unsigned long long written,
                 unsigned long long free);

// The first volume (in the list's order) whose free room is less than SpaceNeeded of what is
// written there; -1 when every one has room.
int FirstShortVolume(const std::vector<TVolumeNeed>& volumes);

// A size in megabytes (of 1024 * 1024 bytes) as the texts show it: one decimal (with a comma)
// under 100 MB, whole megabytes from there on. Rounded up for a size needed (never less than what
// is needed), down for a size free (never more than what is free).
std::wstring MegabytesText(unsigned long long bytes, bool roundUp);

// How the drive is named in a text: "E:" for a drive's root, else the root without its trailing
// backslash (a network share, a folder a volume is mounted on).
std::wstring DriveNameOf(const std::wstring& volume);

// "Недостаточно места на диске E:. Нужно 30,2 МБ, свободно 7,9 МБ. ..." for the volume.
std::wstring NoSpaceText(const TVolumeNeed& volume);
