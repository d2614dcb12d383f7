#pragma once
// SipHash-2-4: a keyed hash whose outputs tell nothing of its key or of its other outputs to
// someone who sees some of them. The run names its temporary files with it, so that a user of the
// PC who sees one of the names cannot work out the next.
#include <cstddef>
#include <cstdint>

// The 64-bit SipHash-2-4 of `size` bytes under the 128-bit key (two little-endian halves).
std::uint64_t SipHash24(std::uint64_t key0, std::uint64_t key1, const void* data, std::size_t size);
