#include <gtest/gtest.h>

#include "framework/portable/SipHash.h"

#include <cstdint>
#include <vector>

// The reference vectors of the algorithm's authors: key 00 01 .. 0f, messages 00 01 .. (n-1).
TEST(SipHash, MatchesTheReferenceVectors)
{
    const std::uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
    std::vector<unsigned char> message(15);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(SipHash24(k0, k1, message.data(), 0), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(SipHash24(k0, k1, message.data(), 15), 0xa129ca6149be45e5ull);
}
