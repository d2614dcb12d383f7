/*
 * Computes the SipHash-2-4 of a byte buffer. The two key halves are mixed into four 64-bit state
 * words. Each whole 8-byte word is read little-endian and absorbed with two rounds. The tail bytes
 * and the length's low byte make one last word, and four more rounds fold the state into the
 * result.
 */
#include "framework/portable/SipHash.h"

namespace {

// Called here only with counts from 13 to 32, where both shifts are defined.
std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct TState {
    std::uint64_t V0, V1, V2, V3;
    void Round()
    {
        V0 += V1;
        V1 = Rotate(V1, 13);
        V1 ^= V0;
        V0 = Rotate(V0, 32);
        V2 += V3;
        V3 = Rotate(V3, 16);
        V3 ^= V2;
        V0 += V3;
        V3 = Rotate(V3, 21);
        V3 ^= V0;
        V2 += V1;
        V1 = Rotate(V1, 17);
        V1 ^= V2;
        V2 = Rotate(V2, 32);
    }
    void Absorb(std::uint64_t word)
    {
        V3 ^= word;
        Round();
        Round();
        V0 ^= word;
    }
};

}  // namespace

std::uint64_t SipHash24(std::uint64_t key0, std::uint64_t key1, const void* data, std::size_t size)
{
    TState s{key0 ^ 0x736f6d6570736575ull, key1 ^ 0x646f72616e646f6dull, key0 ^ 0x6c7967656e657261ull,
             key1 ^ 0x7465646279746573ull};
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        // Bytes are shifted in from at+7 down to at, so the first byte lands lowest whatever the
        // host's byte order.
        for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[at + i];
        s.Absorb(word);
    }
    // Only the length's low byte is kept, in the top byte. For 10 bytes, last is 0x0A << 56 with
    // bytes 8 and 9 in the two lowest bytes.
    std::uint64_t last = static_cast<std::uint64_t>(size & 0xFF) << 56;
    for (std::size_t i = 0; at + i < size; ++i) last |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    s.Absorb(last);
    s.V2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) s.Round();
    return s.V0 ^ s.V1 ^ s.V2 ^ s.V3;
}
