#pragma once
// zlib (RFC 1950) streams for frame payloads.

#include <cstddef>
#include <string_view>

#include "protocol/bytes.h"

namespace orvane::protocol {

// One zlib stream at the default level.
Bytes Deflate(std::string_view data);
// One zlib stream of stored (uncompressed) blocks: what frames carry, since their payload is
// ciphertext, which does not compress. Every inflater reads it; its size is StoredSize(n).
Bytes Store(std::string_view data);
std::size_t StoredSize(std::size_t n);
// The largest stream Deflate makes of n bytes.
std::size_t DeflateBound(std::size_t n);

// Inflates any valid zlib stream; more than max_out bytes of output is an error, so a small
// payload cannot expand into unbounded memory.
Bytes Inflate(std::string_view data, std::size_t max_out);

}  // namespace orvane::protocol
