#pragma once
// Random names from the system's generator.
#include <cstddef>
#include <string>

// `bytes` random bytes as lower-case hexadecimal digits (twice as many), from the system's
// generator (advapi32's RtlGenRandom, imported by the program); empty where it fails.
std::wstring RandomHex(size_t bytes);
