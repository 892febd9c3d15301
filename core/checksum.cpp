// Eight bytes at a time through a multiply and a rotation, the tail a byte at a time, then a
// final mix so that every input bit reaches every output bit.
#include "core/checksum.h"

namespace qlm {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

constexpr std::uint64_t rotate(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t load_little_endian(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

std::uint64_t hash64(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed ^ (size * kMultiplier);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) h = rotate((h ^ load_little_endian(p + i)) * kMultiplier, 29);
    for (; i < size; ++i) h = rotate((h ^ p[i]) * kMultiplier, 23);
    return mix(h);
}

}  // namespace qlm
