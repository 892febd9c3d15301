// A 64-bit hash of bytes, for what a file states about itself (its checksum) and about the
// file it belongs to (a fingerprint). Not a cryptographic hash: it catches damage and tells
// one dictionary from another, it does not withstand someone who forges a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlm {

// The same bytes give the same value on every host, whatever its byte order.
std::uint64_t hash64(const void* data, std::size_t size, std::uint64_t seed = 0);

}  // namespace qlm
