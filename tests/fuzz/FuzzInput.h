#pragma once
// Shared pieces of the fuzz targets: reading typed values from the front of the input, and the
// check that stops the run on a broken property (a crash the fuzzer records with its input).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Stops the run when a property does not hold; the message names the property.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The input read from the front; every read past the end gives zeros (or empty text).
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    bool Empty() const { return FPos >= FSize; }
    std::size_t Left() const { return FSize - FPos; }

    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    std::uint16_t U16() { return std::uint16_t(Byte() | (Byte() << 8)); }
    std::uint32_t U32() { return std::uint32_t(U16()) | (std::uint32_t(U16()) << 16); }
    std::uint64_t U64() { return std::uint64_t(U32()) | (std::uint64_t(U32()) << 32); }
    double Double()
    {
        std::uint64_t bits = U64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A piece of the input: its length in the first byte, then that many bytes (fewer at the end).
    std::string_view Piece()
    {
        std::size_t length = Byte();
        length = length < Left() ? length : Left();
        std::string_view piece(reinterpret_cast<const char*>(FData + FPos), length);
        FPos += length;
        return piece;
    }
    // The rest of the input.
    std::string_view Rest()
    {
        std::string_view rest(reinterpret_cast<const char*>(FData + FPos), Left());
        FPos = FSize;
        return rest;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// Bytes as wide text: ASCII as it is, the upper half either as Latin-1 (as an 8-bit code page
// would give) or as Cyrillic letters U+0400..U+047F, so names with both letter cases occur.
inline std::wstring WideFromBytes(std::string_view bytes, bool cyrillic)
{
    std::wstring text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        text.push_back(b < 0x80 || !cyrillic ? wchar_t(b) : wchar_t(0x0400 + (b & 0x7F)));
    }
    return text;
}
